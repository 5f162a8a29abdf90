#pragma once
// The replay list: the orders given on this machine, in the order given, and
// the replay file (an object-stream file: i32 1, i32 10, then the events whole).
//
// A replay file is outside input: Load keeps the list as it was unless the whole
// file reads, and CopyToQueue passes on only the replayable classes (the five
// orders), so a file cannot carry set-up, session or file-transfer events into
// the game. Battle set-up clears the list so that a replay holds one battle.

#include <string>
#include <string_view>
#include <vector>

#include "Net/event.h"
#include "util/object_stream.h"

namespace HB_Net
{

class Replay
{
public:
    Replay();

    // Appends with a reference; false for null or an event already listed.
    bool Add(Event* event) { return list_.Add(event); }
    void Clear() { list_.Clear(); }
    int GetCount() const { return list_.GetCount(); }
    HB_Util::Object* GetAt(int index) const { return list_.GetAt(index); }

    // Writes (or overwrites) the file; false when it cannot be written.
    bool Save(std::string_view path);
    // Replaces the list with the file's objects; false, with the list unchanged,
    // for a missing or short file, a bad version, or a block that does not read whole.
    bool Load(std::string_view path);
    // Empties the queue, then pushes every listed event of a replayable class in list order.
    bool CopyToQueue(EventQueue& queue) const;

    // The class names CopyToQueue passes on; the five order classes by default.
    void SetReplayableClasses(std::vector<std::string> classNames) { replayable_ = std::move(classNames); }
    bool IsReplayable(const HB_Util::Object& object) const;

private:
    HB_Util::ObjectStream list_;
    std::vector<std::string> replayable_;
};

}  // namespace HB_Net
