#pragma once
// The save-name prompt: a name field (at most 19 letters, digits and blanks)
// with Cancel and Finish. The field has the keyboard from the start. Finish is
// enabled while the name holds a character other than a blank; on Finish, or
// Return with such a name, `saveName` gets the name, trimmed of blanks at both
// ends, and `finishCallback` runs. Escape cancels as Cancel does.

#include <cstdint>
#include <string>

#include "ui/game_window.h"

using SavePopupCallback = void (*)();

class SavePopupScreen : public GameWindowClass
{
public:
    SavePopupScreen();
    ~SavePopupScreen() override;
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    std::int32_t result = -1;
    float closeDelay = 1.0f;
    std::string saveName;
    SavePopupCallback finishCallback = nullptr;
};

SavePopupScreen& TheSavePopup();

inline constexpr const char* kSaveNameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
