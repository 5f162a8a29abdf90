/*
 * Registers the frame classes by name and rebuilds a frame's event list from the stream. Each
 * event's class name picks the factory that reads the rest of it, and lastRead_ records how the
 * list ended. CreateFromStream then deletes a refused frame, while ClientFrame reads its extra
 * byte only after a complete list.
 */
#include "Net/frame.h"

#include <string>
#include <string_view>

namespace HB_Net
{

const HB_Util::ClassDescriptor Frame::ClassInfo{&Event::ClassInfo, "Frame"};
const HB_Util::ClassDescriptor ClientFrame::ClassInfo{&Frame::ClassInfo, "ClientFrame"};
const HB_Util::ClassDescriptor HostFrame::ClassInfo{&Frame::ClassInfo, "HostFrame"};

namespace
{
bool IsFrameClassName(std::string_view name)
{
    return name == Frame::ClassInfo.name || name == ClientFrame::ClassInfo.name ||
           name == HostFrame::ClassInfo.name;
}
}  // namespace

int Frame::Register()
{
    return HB_Util::ClassRegistry::Register(ClassInfo.name, &Frame::Factory, nullptr);
}

HB_Util::Object* Frame::Factory(HB_Util::ObjectStream&)
{
    return nullptr;
}

int ClientFrame::Register()
{
    return HB_Util::ClassRegistry::Register(ClassInfo.name, &Frame::CreateFromStream<ClientFrame>,
                                            &HB_Util::CreateDefault<ClientFrame>);
}

int HostFrame::Register()
{
    return HB_Util::ClassRegistry::Register(ClassInfo.name, &Frame::CreateFromStream<HostFrame>,
                                            &HB_Util::CreateDefault<HostFrame>);
}

Frame::~Frame() = default;

void Frame::ReadEvents(HB_Util::ObjectStream& stream)
{
    std::int32_t count = 0;
    stream.Read(count);
    events_.Clear();
    lastRead_ = ReadResult::Complete;
    if (stream.IsBad()) return;
    // Dividing the bytes left avoids the overflow that count * 25 could meet. With 60 bytes left,
    // 60 / 25 gives 2, so a count of 3 is refused before anything is created.
    if (count < 0 || count > stream.Remaining() / kSmallestEventBytes)
    {
        lastRead_ = ReadResult::Refused;
        return;
    }
    for (std::int32_t i = 0; i < count; ++i)
    {
        std::string className;
        stream.ReadString(className);
        if (stream.IsBad()) return;
        // Tested before the factory lookup, so a nested frame is never built and reading cannot
        // recurse.
        if (IsFrameClassName(className))
        {
            lastRead_ = ReadResult::Refused;
            return;
        }
        HB_Util::ObjectFactory factory = HB_Util::ClassRegistry::FindFactory(className);
        // An event carries no length on the wire, so one of an unknown class cannot be stepped
        // over to reach the next.
        if (!factory)
        {
            HB_Util::ClassRegistry::ReportUnknown("Frame::Read", className);
            lastRead_ = ReadResult::StoppedEarly;
            return;
        }
        HB_Util::RefPtr<HB_Util::Object> object(factory(stream));
        if (stream.IsBad()) return;  // cut short: the stream fails and drops this frame
        if (!object || !object->IsKindOf(Event::ClassInfo))
        {
            lastRead_ = ReadResult::StoppedEarly;
            return;
        }
        // The queue takes its own reference, which keeps the event alive once the local one goes
        // at the end of this pass.
        events_.Push(static_cast<Event*>(object.Get()));
    }
}

int Frame::GetMemorySize() const
{
    int size = Event::GetMemorySize() + 48;
    for (int i = 0; i < events_.GetCount(); ++i) size += events_.At(i)->GetMemorySize();
    return size;
}

}  // namespace HB_Net
