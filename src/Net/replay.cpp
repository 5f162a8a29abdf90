#include "Net/replay.h"

#include <algorithm>

#include "util/object_stream.h"

namespace HB_Net
{
namespace
{
// The event's bytes with its stamp set to `turn` (the stamp itself put back).
std::vector<std::uint8_t> BytesStampedAt(Event& event, std::int64_t turn)
{
    const std::int64_t own = event.turn;
    event.turn = turn;
    HB_Util::ObjectStream s;
    std::vector<std::uint8_t> bytes;
    if (!s.Add(&event) || !s.WriteBuffer(bytes)) bytes.clear();
    event.turn = own;
    return bytes;
}

// The host's copy of an order given here: the same class, player and fields.
bool SameOrder(Event& given, Event& copy)
{
    if (given.GetClass() != copy.GetClass() || given.playerIndex != copy.playerIndex) return false;
    const std::vector<std::uint8_t> a = BytesStampedAt(given, copy.turn);
    return !a.empty() && a == BytesStampedAt(copy, copy.turn);
}
}  // namespace

Replay::Replay()
    : replayable_{"OrderMove",   "OrderAttackGroup", "OrderAttackLocation",
                  "OrderDefend", "OrderSupport",     "SeedRandom"}
{
}

bool Replay::Listed(const HB_Util::Object* object) const
{
    for (const auto& e : ran_)
        if (e.Get() == object) return true;
    for (const auto& e : waiting_)
        if (e.event.Get() == object) return true;
    return false;
}

bool Replay::Add(Event* event)
{
    if (!event || Listed(event)) return false;
    waiting_.push_back({HB_Util::RefPtr<Event>(event), false});
    return true;
}

void Replay::Record(Event* event, std::int64_t ranAtTurn)
{
    if (!event) return;
    event->turn = ranAtTurn;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if (it->event.Get() == event)
        {
            ran_.emplace_back(event);
            waiting_.erase(it);
            return;
        }
    for (const auto& e : ran_)
        if (e.Get() == event) return;  // a replayed entry running again
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if (SameOrder(*it->event, *event))
        {
            waiting_.erase(it);
            break;
        }
    ran_.emplace_back(event);
}

void Replay::Clear()
{
    ran_.clear();
    waiting_.clear();
}

void Replay::MarkSent(const Event* event)
{
    for (Waiting& w : waiting_)
        if (w.event.Get() == event) w.sent = true;
}

int Replay::DropUnanswered()
{
    const auto n = std::erase_if(waiting_, [](const Waiting& w) { return w.sent; });
    return static_cast<int>(n);
}

HB_Util::Object* Replay::GetAt(int index) const
{
    if (index < 0 || index >= GetCount()) return nullptr;
    const std::size_t i = static_cast<std::size_t>(index);
    return i < ran_.size() ? ran_[i].Get() : waiting_[i - ran_.size()].event.Get();
}

bool Replay::Save(std::string_view path)
{
    // Orders still waiting never ran (given after the battle was decided, or
    // not yet carried): played back they would change the battle.
    HB_Util::ObjectStream s;
    for (const auto& e : ran_) s.Add(e.Get());
    return s.WriteFile(path);
}

bool Replay::Load(std::string_view path)
{
    HB_Util::ObjectStream s;
    if (!s.ReadFile(path)) return false;
    Clear();
    for (int i = 0; i < s.GetCount(); ++i) ran_.emplace_back(s.GetAt(i));
    return true;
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
    for (int i = 0; i < GetCount(); ++i)
    {
        HB_Util::Object* object = GetAt(i);
        if (object && IsReplayable(*object)) queue.Push(static_cast<Event*>(object));
    }
    return true;
}

}  // namespace HB_Net
