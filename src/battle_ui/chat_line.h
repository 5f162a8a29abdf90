#pragma once

// True while the battle screen is loaded and its chat line is open, so typed
// keys belong to the chat. The battle screen sets it; until that screen
// exists nothing opens the chat line.
bool IsBattleChatOpen();
void SetBattleChatOpen(bool open);
