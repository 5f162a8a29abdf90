/*
 * Keeps events in arrival order in a deque of counted references, so an event lives at least as
 * long as its entry.
 */
#include "Net/event.h"

namespace HB_Net
{

const HB_Util::ClassDescriptor Event::ClassInfo{&HB_Util::Object::ClassInfo, "Event"};

namespace
{
HB_Util::Object* NoEvent(HB_Util::ObjectStream&)
{
    return nullptr;
}
}  // namespace

int Event::Register()
{
    return HB_Util::ClassRegistry::Register(ClassInfo.name, &NoEvent, nullptr);
}

Event::~Event() = default;

Event* EventQueue::Push(Event* event)
{
    if (!event) return nullptr;
    events_.emplace_back(event);
    return event;
}

bool EventQueue::Pop()
{
    if (events_.empty()) return false;
    // Taken out before the release, so a destructor that touches the queue sees it consistent.
    HB_Util::RefPtr<Event> oldest = std::move(events_.front());
    events_.pop_front();
    return true;
}

void EventQueue::Clear()
{
    // The entries move to a local first, so events_ is already empty when their destructors run;
    // an event pushed from one of those lands in the live queue and stays.
    std::deque<HB_Util::RefPtr<Event>> old;
    old.swap(events_);
}

Event* EventQueue::At(int index) const
{
    if (index < 0 || index >= GetCount()) return nullptr;
    return events_[static_cast<std::size_t>(index)].Get();
}

}  // namespace HB_Net
