#pragma once
// The event base and the event queue.
//
// Every order and game step that must happen at the same turn on both machines
// is an Event: it waits in the turn engine's queue of its phase, travels in a
// frame and runs (Execute) when the frame's end turn is reached.
//
// Wire form after the object part (class name, empty object name): phase i32,
// turn i64, player index i32, then the class's own fields; little-endian.
//
// Ownership: a new event has no references; queues and frames hold one each.

#include <cstdint>
#include <deque>

#include "util/archive.h"
#include "util/object.h"
#include "util/object_stream.h"

namespace HB_Net
{

// Game phases: the phase field's values and the queue indices.
inline constexpr int kPhaseNone = -1;
inline constexpr int kPhaseEveryFrame = 0;
inline constexpr int kPhaseSession = 1;
inline constexpr int kPhaseMenus = 2;
inline constexpr int kPhaseDeployment = 3;
inline constexpr int kPhaseBattle = 4;
inline constexpr int kPhaseDebriefing = 5;
inline constexpr int kPhaseCount = 6;

class Event : public HB_Util::Object
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    // Known by name so a stream can name it; abstract, so its factory yields none.
    static int Register();

    // The stream defaults, overwritten by Read.
    Event() = default;
    Event(std::int32_t eventPhase, std::int64_t eventTurn, std::int32_t eventPlayer)
        : phase(eventPhase), turn(eventTurn), playerIndex(eventPlayer)
    {
    }
    // A copy starts unowned with an empty name and the same header.
    Event(const Event& other) : Object(), phase(other.phase), turn(other.turn), playerIndex(other.playerIndex)
    {
    }
    Event& operator=(const Event&) = delete;
    ~Event() override = 0;

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    HB_STREAMED_OBJECT
    int GetMemorySize() const override { return Object::GetMemorySize() + 24; }

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Object::Serialize(ar);
        ar.Value(phase);
        ar.Value(turn);
        ar.Value(playerIndex);
    }
    // Carries the event out when its frame runs; the base does nothing.
    virtual void Execute() {}

    // -1 no phase (never queued), else the queue 0-5.
    std::int32_t phase = -1;
    // The sender's frame end at creation, -1 unscheduled; informational only.
    std::int64_t turn = -2;
    // 0 host or single player, 1 network client, -1 the system.
    std::int32_t playerIndex = -3;
};

// What every event class shares, from the class's own field list: its class,
// registration, stream form (the base's fields, then the kind's, in
// Serialize's order), state-hash feed and memory size. A kind declares its
// ClassInfo, its constructors, Serialize (none when it adds no fields) and its
// fields; Base is Event or an abstract event such as Order.
template <class Kind, class Base = Event>
class EventOf : public Base
{
public:
    using Base::Base;

    static int Register() { return HB_Util::RegisterClass<Kind>(); }
    const HB_Util::ClassDescriptor* GetClass() const override { return &Kind::ClassInfo; }

    void Read(HB_Util::ObjectStream& stream) override { HB_Util::ReadFields(self(), stream); }
    HB_Util::ObjectStream& Write(HB_Util::ObjectStream& stream) const override
    {
        return HB_Util::WriteFields(self(), stream);
    }
    int GetSerializedSize() const override { return HB_Util::SizeOfFields(self()); }
    void FeedHash(HB_Util::StateHash& hash) const override { HB_Util::HashFields(self(), hash); }
    // The base's share plus the bytes of the kind's own fields as they stream.
    int GetMemorySize() const override
    {
        return Base::GetMemorySize() + HB_Util::SizeOfFields(self()) -
               HB_Util::SizeOfFields(static_cast<const Base&>(*this));
    }

private:
    Kind& self() { return static_cast<Kind&>(*this); }
    const Kind& self() const { return static_cast<const Kind&>(*this); }
};

// First in, first out; holds one reference per entry (the same event may be in twice).
class EventQueue
{
public:
    EventQueue() = default;
    ~EventQueue() { Clear(); }
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    // Appends and takes a reference; null is ignored and returns null.
    Event* Push(Event* event);
    // The oldest event without removing it; null when empty.
    Event* Front() const { return events_.empty() ? nullptr : events_.front().Get(); }
    // Removes the oldest event and releases it; false when empty.
    bool Pop();
    void Clear();
    int GetCount() const { return static_cast<int>(events_.size()); }
    // The event at a position from the front; null outside the queue.
    Event* At(int index) const;

private:
    std::deque<HB_Util::RefPtr<Event>> events_;
};

}  // namespace HB_Net
