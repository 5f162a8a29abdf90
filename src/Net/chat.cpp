/*
 * Keeps the chat lines meant for this machine in one shared, bounded history. A line is cleaned
 * when built or read, filtered by sender and target in Execute, then appended, with the oldest
 * lines trimmed. The screens read entries by index and set the limit.
 */
#include "Net/chat.h"

#include <deque>

#include "Net/net_manager.h"

namespace HB_Net
{

const HB_Util::ClassDescriptor Chat::ClassInfo{&Event::ClassInfo, "Chat"};

namespace
{
std::deque<HB_Util::RefPtr<Chat>> history;
std::uint32_t historyLimit = 0;
}  // namespace

Chat::Chat(std::int32_t sender, const std::string& lineText, std::int32_t lineTarget)
    : EventOf(kPhaseEveryFrame, -1, sender), text(lineText.substr(0, kMaxTextBytes)), target(lineTarget)
{
    StripControls();
}

// Each control byte becomes one blank, so the length stays the same. The unsigned cast keeps bytes
// from 0x80 up from looking negative and being blanked.
void Chat::StripControls()
{
    // A line is drawn on one row of the screens.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
}

void Chat::Execute()
{
    NetManager* engine = GetNetManager();
    const int local = engine ? engine->Link().GetLocalPlayerIndex() : 0;
    if (playerIndex < -1 || playerIndex > 1) return;  // the screens look the sender up in the roster
    if (target != kEverybody && target != local) return;
    // The history holds a counted reference to the event itself, not a copy of its text.
    history.emplace_back(this);
    while (history.size() > historyLimit) history.pop_front();
}

int Chat::GetHistoryCount()
{
    return static_cast<int>(history.size());
}

Chat* Chat::GetHistoryEntry(int index)
{
    if (index < 0 || index >= GetHistoryCount()) return nullptr;
    return history[static_cast<std::size_t>(index)].Get();
}

void Chat::ClearHistory()
{
    // The lines are released when old goes out of scope, by which time history is already empty.
    std::deque<HB_Util::RefPtr<Chat>> old;
    old.swap(history);
}

void Chat::SetHistoryLimit(std::uint32_t limit)
{
    historyLimit = limit;
}

}  // namespace HB_Net
