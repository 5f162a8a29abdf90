#include "Net/packet.h"

namespace HB_Net
{

const HB_Util::ClassDescriptor Packet::ClassInfo{&HB_Util::Object::ClassInfo, "Packet"};

Packet::Packet(HB_Util::Object* object)
{
    stream_.Add(object);
}

Packet::Packet(const std::uint8_t* bytes, int size)
{
    stream_.ReadBuffer(bytes, size, 0);
}

HB_Util::Object* Packet::GetObject() const
{
    return stream_.GetCount() == 1 ? stream_.GetAt(0) : nullptr;
}

const std::vector<std::uint8_t>* Packet::Serialize()
{
    buffer_.clear();
    if (!stream_.WriteBuffer(buffer_)) return nullptr;
    return &buffer_;
}

}  // namespace HB_Net
