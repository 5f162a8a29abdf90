#include "ui/popups/save_popup.h"

#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/screen_input.h"
#include "view/audio/audio_layer.h"

namespace
{
std::string Trimmed(const std::string& s)
{
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}
}  // namespace

SavePopupScreen& TheSavePopup()
{
    static SavePopupScreen screen;
    return screen;
}

SavePopupScreen::SavePopupScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_POPUP | SCREEN_FLAG_SHOW_CURSOR;
}

SavePopupScreen::~SavePopupScreen()
{
    if (loaded) SavePopupScreen::Unload();
}

void SavePopupScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    result = -1;
    closeDelay = 1.0f;
    SetBackground(0, "Debriefing\\Savegame_Window.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_Util::Rect{337, 319, 688, 449};
        b->TilesDirty = true;
    }
    auto* cancel = new HB_UI::Button();
    SetGadget(cancel, 0);
    cancel->SetStateImage(1, "Gizmos\\Cancel_brf.bmp", 0);
    cancel->SetRect(HB_Util::Rect{396, 414, 490, 439});
    cancel->SetClickSound("ClickD.wav");
    auto* finish = new HB_UI::Button();
    SetGadget(finish, 1);
    finish->SetStateImage(1, "Gizmos\\Finish_brf.bmp", 0);
    finish->SetRect(HB_Util::Rect{537, 414, 631, 439});
    finish->SetClickSound("ClickD.wav");
    finish->SetEnabled(false);
    auto* name = new HB_UI::TextEdit();
    SetGadget(name, 2);
    name->SetFont("Times_AA_14");
    name->SetMaxLength(19);
    name->SetFontScale(1.0f);
    name->SetColor(255, 255, 255, 255);
    name->SetRect(369, 381, 658, 404);
    name->SetAllowedCharacters(kSaveNameCharacters);
    name->SetText(saveName, true);
    // The name is what the pop-up asks for: typing goes into it from the start.
    SetFocusGadget(name);
    loaded = true;
}

void SavePopupScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
    finishCallback = nullptr;
}

bool SavePopupScreen::HandleInput(float dt)
{
    if (result != -1) return false;
    const bool base = GameWindowClass::HandleInput(dt);
    auto* name = static_cast<HB_UI::TextEdit*>(GetGadget(2));
    HB_UI::Gadget* finish = GetGadget(1);
    const ScreenInputRecord& in = CurrentScreenInput();
    // Return finishes as Finish would, with a name to save under; Escape cancels.
    const bool returnKey = in.WentDown(UiKey::Enter) || in.WentDown(UiKey::KeypadEnter);
    const bool finishKey = returnKey && name && !Trimmed(name->GetText()).empty();
    if ((GetGadget(0) && GetGadget(0)->clicked) || in.WentDown(UiKey::Escape))
    {
        result = 0;
        closeDelay = 0;
        return base || in.WentDown(UiKey::Escape);
    }
    if (name && ((finish && finish->clicked) || finishKey))
    {
        result = 1;
        closeDelay = 0;
        saveName = Trimmed(name->GetText());
        if (SavePopupCallback cb = finishCallback) cb();
        return base || finishKey;
    }
    // A name of blanks only would become a file name without a name.
    if (finish && name) finish->SetEnabled(!Trimmed(name->GetText()).empty());
    return base;
}

void SavePopupScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    if (result == -1) return;
    closeDelay -= dt;
    if (closeDelay <= 0 && (result == 0 || result == 1))
        if (InterfaceControllerClass* stack = InterfaceControllerClass::Current()) stack->RemoveScreen(this);
}

void SavePopupScreen::Render()
{
    GameWindowClass::Render();
    RenderFade();
}
