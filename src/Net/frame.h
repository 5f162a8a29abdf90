#pragma once
// Frames: the events to execute at one frame end.
//
// Wire form: the event header (player index always -3), i32 event count, the
// events each written whole (class name, object name, header, fields); a
// ClientFrame adds one byte, always 0.
//
// Reading is outside input: the count must fit the bytes left (at least 25 per
// event) and a frame inside a frame is refused, so a message cannot nest deep
// or make us allocate for events that are not there. A refused frame or one
// cut short yields no object. A class name the registry does not know ends
// the list there: the frame keeps the events before it.

#include <cstdint>
#include <new>

#include "Net/event.h"

namespace HB_Net
{

class Frame : public Event
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    // Registered with a factory that yields none: a bare frame never travels.
    static int Register();
    static HB_Util::Object* Factory(HB_Util::ObjectStream& stream);

    // The smallest event on the wire: lengths 4 + 1-byte class name + 4 + header 16.
    static constexpr int kSmallestEventBytes = 25;

    Frame() = default;
    ~Frame() override = 0;

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    HB_STREAMED_OBJECT
    int GetMemorySize() const override;

    // The header, i32 count, then each event whole. Reading the list follows
    // the rules above (ReadEvents), since each event's class picks its reader.
    template <class Archive>
    void Serialize(Archive& ar)
    {
        Event::Serialize(ar);
        if constexpr (Archive::kReading)
        {
            ReadEvents(ar.Stream());
        }
        else
        {
            ar.Value(static_cast<std::int32_t>(events_.GetCount()));
            for (int i = 0; i < events_.GetCount(); ++i) ar.Nested(*events_.At(i));
        }
    }

    // Appends and takes a reference; null is ignored.
    void AddEvent(Event* event) { events_.Push(event); }
    void Clear() { events_.Clear(); }
    Event* Front() const { return events_.Front(); }
    bool Pop() { return events_.Pop(); }
    int GetCount() const { return events_.GetCount(); }
    Event* At(int index) const { return events_.At(index); }

protected:
    enum class ReadResult
    {
        Complete,
        StoppedEarly,  // an unknown class or a non-event: the events before it stay
        Refused,       // a bad count or a nested frame: the frame must be dropped
    };
    ReadResult lastRead_ = ReadResult::Complete;

    // The count and the events after the header; sets lastRead_.
    void ReadEvents(HB_Util::ObjectStream& stream);

    // A factory for the concrete frames: construct, read, drop when refused.
    template <class T>
    static HB_Util::Object* CreateFromStream(HB_Util::ObjectStream& stream)
    {
        T* frame = new (std::nothrow) T();
        if (!frame) return nullptr;
        frame->Read(stream);
        if (frame->lastRead_ == ReadResult::Refused)
        {
            delete frame;
            return nullptr;
        }
        return frame;
    }

private:
    EventQueue events_;
};

class ClientFrame : public Frame
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static int Register();

    ClientFrame() = default;
    ~ClientFrame() override = default;

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    HB_STREAMED_OBJECT
    int GetMemorySize() const override { return Frame::GetMemorySize() + 8; }

    // The byte follows only a list that was read whole.
    template <class Archive>
    void Serialize(Archive& ar)
    {
        Frame::Serialize(ar);
        if constexpr (Archive::kReading)
        {
            extra = 0;
            if (lastRead_ != ReadResult::Complete) return;
        }
        ar.Value(extra);
    }

    std::uint8_t extra = 0;
};

class HostFrame : public Frame
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static int Register();

    HostFrame() = default;
    ~HostFrame() override = default;

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
};

}  // namespace HB_Net
