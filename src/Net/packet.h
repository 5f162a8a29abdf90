#pragma once
// The envelope of one network message: an object stream holding one object.
// Its bytes are that object's serialisation alone, with no stream header.
// A packet lives for one send or one receive.

#include <cstdint>
#include <vector>

#include "util/object.h"
#include "util/object_stream.h"

namespace HB_Net
{

class Packet : public HB_Util::Object
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;  // not registered: never travels itself

    // Holds `object` (the stream takes a reference); null gives an empty packet.
    explicit Packet(HB_Util::Object* object);
    // Reads the objects in bytes[0, size). A received message that does not
    // read whole still keeps the objects before the fault, as a frame cut at an
    // unknown class does; GetObject decides whether it is usable.
    Packet(const std::uint8_t* bytes, int size);
    ~Packet() override = default;

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }

    // The stream's only object; null unless it holds exactly one.
    HB_Util::Object* GetObject() const;
    // Serialises the stream into the packet's buffer (replacing the previous one)
    // and returns it, or null when the stream cannot write. The buffer lives as
    // long as the packet or until the next Serialize.
    const std::vector<std::uint8_t>* Serialize();

    HB_Util::ObjectStream& Stream() { return stream_; }

private:
    std::vector<std::uint8_t> buffer_;
    HB_Util::ObjectStream stream_;
};

}  // namespace HB_Net
