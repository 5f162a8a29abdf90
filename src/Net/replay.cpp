#include "Net/replay.h"

#include <algorithm>

namespace HB_Net
{

Replay::Replay()
    : replayable_{"OrderMove", "OrderAttackGroup", "OrderAttackLocation", "OrderDefend", "OrderSupport"}
{
}

bool Replay::Save(std::string_view path)
{
    return list_.WriteFile(path);
}

bool Replay::Load(std::string_view path)
{
    return list_.ReadFile(path);
}

bool Replay::IsReplayable(const HB_Util::Object& object) const
{
    if (!object.IsKindOf(Event::ClassInfo)) return false;
    const std::string_view name = object.GetClass()->name;
    return std::find(replayable_.begin(), replayable_.end(), name) != replayable_.end();
}

bool Replay::CopyToQueue(EventQueue& queue) const
{
    queue.Clear();
    for (int i = 0; i < list_.GetCount(); ++i)
    {
        HB_Util::Object* object = list_.GetAt(i);
        if (object && IsReplayable(*object)) queue.Push(static_cast<Event*>(object));
    }
    return true;
}

}  // namespace HB_Net
