#pragma once
// The replay list: the orders of a battle in the order they ran, each stamped
// with the turn at which it ran on this machine, and the replay file (an
// object-stream file: i32 1, i32 10, then the events whole).
//
// Recording: the screens and the computer player Add an order when they give
// it; the turn engine Records every replayable event as it runs. Until it has
// run, an order given here waits at the end of the list with the stamp it was
// given; when it runs it moves behind the orders that ran before it, with the
// turn it ran at. On a network client its own orders come back as the host
// frame's copies: the copy is recorded and the waiting entry it stands for
// (the same order, given by the same player) leaves the list. So a list
// recorded on either machine of a network game runs again at the turns at
// which its orders ran there, with the host's seeds among them. An order the
// client sent that the host's answering frame left out was refused there: it
// never runs on either machine, so it leaves the list (MarkSent,
// DropUnanswered) rather than being saved with the stamp it was given.
//
// A replay file is outside input: Load keeps the list as it was unless the
// whole file reads, and CopyToQueue passes on only the replayable classes (the
// five orders and the host's generator seed), so a file cannot carry set-up,
// session or file-transfer events into the game.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Net/event.h"
#include "util/object.h"

namespace HB_Net
{

class Replay
{
public:
    Replay();

    // Appends a given order (with a reference) to wait for its run; false for
    // null or an event already listed.
    bool Add(Event* event);
    // The event ran at `ranAtTurn`: its stamp becomes that turn and it takes
    // its place behind the entries that ran before it (see above). Null is ignored.
    void Record(Event* event, std::int64_t ranAtTurn);
    void Clear();
    // A client's order went to the host in its frame. Events not waiting are ignored.
    void MarkSent(const Event* event);
    // The host's answer to the last frame sent has run: the orders sent in that
    // frame that it did not carry leave the list. Returns how many left.
    int DropUnanswered();
    // Entries that ran first, in the order they ran, then the ones still waiting.
    int GetCount() const { return static_cast<int>(ran_.size() + waiting_.size()); }
    HB_Util::Object* GetAt(int index) const;

    // Writes (or overwrites) the file with the entries that ran, in their order; the
    // ones still waiting are left out. False when it cannot be written.
    bool Save(std::string_view path);
    // Replaces the list with the file's objects; false, with the list unchanged,
    // for a missing or short file, a bad version, or a block that does not read whole.
    bool Load(std::string_view path);
    // Empties the queue, then pushes every listed event of a replayable class in list order.
    bool CopyToQueue(EventQueue& queue) const;

    // The class names CopyToQueue passes on and the turn engine records.
    void SetReplayableClasses(std::vector<std::string> classNames) { replayable_ = std::move(classNames); }
    bool IsReplayable(const HB_Util::Object& object) const;

private:
    bool Listed(const HB_Util::Object* object) const;

    std::vector<HB_Util::RefPtr<HB_Util::Object>> ran_;  // also whatever a file held
    struct Waiting
    {
        HB_Util::RefPtr<Event> event;
        bool sent = false;
    };
    std::vector<Waiting> waiting_;
    std::vector<std::string> replayable_;
};

}  // namespace HB_Net
