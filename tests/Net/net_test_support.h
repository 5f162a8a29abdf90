#pragma once
// Shared by the turn-engine tests: a recording order-like event, byte helpers.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Net/event.h"

namespace nettest
{

using Bytes = std::vector<std::uint8_t>;

// Little-endian pieces of a wire message.
Bytes I32(std::int32_t v);
Bytes I64(std::int64_t v);
Bytes Str(const std::string& s);  // i32 length + bytes
Bytes Cat(std::initializer_list<Bytes> parts);

// The serialisation of one object alone (no stream header).
Bytes Serialise(HB_Util::Object* object);

// One execution seen by the log.
struct Executed
{
    std::int32_t value;
    std::int64_t atTurn;
    bool operator==(const Executed&) const = default;
};

// An event with one field of its own that logs (value, engine turn) when it runs.
class TestOrder : public HB_Net::Event
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static std::vector<Executed> log;

    TestOrder() = default;
    TestOrder(std::int32_t eventPhase, std::int32_t orderValue) : Event(eventPhase, -1, 0), value(orderValue)
    {
    }

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    void Read(HB_Util::ObjectStream& s) override
    {
        Event::Read(s);
        s.Read(value);
    }
    HB_Util::ObjectStream& Write(HB_Util::ObjectStream& s) const override
    {
        Event::Write(s);
        return s.Write(value);
    }
    int GetSerializedSize() const override { return Event::GetSerializedSize() + 4; }
    void Execute() override;

    std::int32_t value = 0;
    std::function<void()> onExecute;  // not streamed
};

}  // namespace nettest
