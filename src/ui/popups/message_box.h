#pragma once
// The program-wide modal message box: a text and an OK or a Cancel button (or
// none, for waiting boxes the program closes itself). A button's callback runs
// inside the input pass of its click; the box leaves the stack in that tick's
// update. Showing a box while one is up replaces it: the new text, buttons and
// callbacks are shown at once.

#include <cstdint>
#include <string>

#include "ui/game_window.h"

inline constexpr std::int32_t MSGBOX_OK = 1;
inline constexpr std::int32_t MSGBOX_CANCEL = 2;

using MessageBoxCallback = void (*)();

class MessageBoxScreen : public GameWindowClass
{
public:
    MessageBoxScreen();
    ~MessageBoxScreen() override;
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;
    // A new text for the box as it stands (a waiting box that counts on).
    void SetText(const std::string& newText);

    std::int32_t result = -1;
    float closeDelay = 1.0f;
    std::string text;
    std::int32_t buttonMask = MSGBOX_OK;
    MessageBoxCallback okCallback = nullptr;
    MessageBoxCallback cancelCallback = nullptr;
};

MessageBoxScreen& TheMessageBox();

// Needs a screen stack (InterfaceControllerClass::Current); without one it does nothing.
void ShowMessageBox(const std::string& text, std::int32_t buttons, MessageBoxCallback okCallback,
                    MessageBoxCallback cancelCallback);
void CloseMessageBox();
bool IsMessageBoxShown();
