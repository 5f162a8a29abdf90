#include "net_test_support.h"

#include "Net/net_manager.h"
#include "util/object_stream.h"

namespace nettest
{

const HB_Util::ClassDescriptor TestOrder::ClassInfo{&HB_Net::Event::ClassInfo, "TestOrder"};
std::vector<Executed> TestOrder::log;
[[maybe_unused]] const int testOrderRegistered = HB_Util::RegisterClass<TestOrder>();

void TestOrder::Execute()
{
    const HB_Net::NetManager* engine = HB_Net::GetNetManager();
    log.push_back({value, engine ? engine->turn : -999});
    if (onExecute) onExecute();
}

Bytes I32(std::int32_t v)
{
    Bytes b;
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return b;
}

Bytes I64(std::int64_t v)
{
    Bytes b;
    for (int i = 0; i < 8; ++i)
        b.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    return b;
}

Bytes Str(const std::string& s)
{
    Bytes b = I32(static_cast<std::int32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Serialise(HB_Util::Object* object)
{
    HB_Util::ObjectStream stream;
    stream.Add(object);
    Bytes out;
    stream.WriteBuffer(out);
    return out;
}

}  // namespace nettest
