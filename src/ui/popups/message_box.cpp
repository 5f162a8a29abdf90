#include "ui/popups/message_box.h"

#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/screen_input.h"
#include "view/audio/audio_layer.h"

MessageBoxScreen& TheMessageBox()
{
    static MessageBoxScreen screen;
    return screen;
}

MessageBoxScreen::MessageBoxScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_POPUP | SCREEN_FLAG_SHOW_CURSOR;
}

MessageBoxScreen::~MessageBoxScreen()
{
    if (loaded) MessageBoxScreen::Unload();
}

void MessageBoxScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    result = -1;
    closeDelay = 1.0f;
    if ((buttonMask & MSGBOX_OK) && (buttonMask & MSGBOX_CANCEL)) buttonMask = MSGBOX_OK;
    SetBackground(0, (buttonMask & MSGBOX_CANCEL) ? "Common\\Cancel_Window.bmp" : "Common\\OK_Window.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_Util::Rect{387, 309, 637, 459};
        b->TilesDirty = true;
    }
    auto* field = new HB_UI::TextEdit();
    SetGadget(field, 0);
    field->SetFont("Cornerstone_AA_14");
    field->SetFontScale(1.0f);
    field->SetColor(255, 255, 255, 255);
    field->SetRect(410, 329, 614, 405);
    field->SetText(text, true);
    // A longer message is drawn smaller rather than cut off below the field.
    for (float scale = 0.9f; field->GetLineCount() > field->GetVisibleLineCount() && scale > 0.45f;
         scale -= 0.1f)
    {
        field->SetFontScale(scale);
        field->SetText(text, true);
    }
    field->SetEnabled(false);

    auto* ok = new HB_UI::Button();
    SetGadget(ok, 1);
    ok->SetStateImage(0, "Gizmos\\OK_Unpressed.bmp", 0);
    ok->SetStateImage(1, "Gizmos\\OK_But1.bmp", 0);
    ok->SetRect(HB_Util::Rect{480, 419, 545, 447});
    ok->SetClickSound("ClickD.wav");
    if (!(buttonMask & MSGBOX_OK))
    {
        ok->SetEnabled(false);
        ok->SetHidden(true);
    }
    auto* cancel = new HB_UI::Button();
    SetGadget(cancel, 2);
    cancel->SetStateImage(1, "Gizmos\\Cancel_Brf.bmp", 0);
    cancel->SetRect(HB_Util::Rect{462, 419, 556, 444});
    cancel->SetClickSound("ClickD.wav");
    if (!(buttonMask & MSGBOX_CANCEL))
    {
        cancel->SetEnabled(false);
        cancel->SetHidden(true);
    }
    loaded = true;
}

void MessageBoxScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
    okCallback = nullptr;
    cancelCallback = nullptr;
}

void MessageBoxScreen::SetText(const std::string& newText)
{
    text = newText;
    if (auto* field = dynamic_cast<HB_UI::TextEdit*>(GetGadget(0))) field->SetText(text, true);
}

bool MessageBoxScreen::HandleInput(float dt)
{
    if (result != -1) return false;
    GameWindowClass::HandleInput(dt);
    // The callbacks may replace this box (a new ShowMessageBox): read both
    // buttons and take the callbacks before running either.
    // Return answers as the OK button and Escape as the Cancel button, each only
    // while its button is shown.
    const ScreenInputRecord& in = CurrentScreenInput();
    const bool okKey = in.WentDown(UiKey::Enter) || in.WentDown(UiKey::KeypadEnter);
    const HB_UI::Gadget *okButton = GetGadget(1), *cancelButton = GetGadget(2);
    const bool okClicked =
        okButton && (okButton->clicked || (okKey && okButton->enabled && !okButton->hidden));
    const bool cancelClicked =
        cancelButton && (cancelButton->clicked ||
                         (in.WentDown(UiKey::Escape) && cancelButton->enabled && !cancelButton->hidden));
    const MessageBoxCallback ok = okCallback, cancel = cancelCallback;
    if (okClicked)
    {
        result = 1;
        closeDelay = 0;
        if (ok) ok();
    }
    else if (cancelClicked)
    {
        result = 2;
        closeDelay = 0;
        if (cancel) cancel();
    }
    return true;
}

void MessageBoxScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    if (result == -1) return;
    closeDelay -= dt;
    // Leave the stack by this box's own node, even when a callback pushed a screen over it.
    if (closeDelay <= 0 && (result == 1 || result == 2))
        if (InterfaceControllerClass* stack = InterfaceControllerClass::Current()) stack->RemoveScreen(this);
}

void MessageBoxScreen::Render()
{
    GameWindowClass::Render();
    RenderFade();
}

void ShowMessageBox(const std::string& text, std::int32_t buttons, MessageBoxCallback okCallback,
                    MessageBoxCallback cancelCallback)
{
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!stack) return;
    MessageBoxScreen& box = TheMessageBox();
    // A box already up is replaced, so its text and buttons show the new message.
    stack->RemoveScreen(&box);
    if (box.loaded) box.Unload();
    box.text = text;
    box.buttonMask = buttons;
    box.okCallback = okCallback;
    box.cancelCallback = cancelCallback;
    stack->PushScreen(&box, 0);
}

void CloseMessageBox()
{
    if (InterfaceControllerClass* stack = InterfaceControllerClass::Current())
        stack->PopScreenIfTop(&TheMessageBox());
}

bool IsMessageBoxShown()
{
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    return stack && stack->TopScreen() == &TheMessageBox();
}
