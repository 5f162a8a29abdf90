#include "battle_ui/chat_line.h"

namespace
{
bool chatOpen = false;
}

bool IsBattleChatOpen()
{
    return chatOpen;
}

void SetBattleChatOpen(bool open)
{
    chatOpen = open;
}
