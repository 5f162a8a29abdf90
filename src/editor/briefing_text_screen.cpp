/*
 * Runs the pop-up in which the player types the two briefing texts. Load builds Cancel, Finish and
 * two text fields filled from the stored texts; HandleInput turns a click into `choice`, and the
 * next Update that sees a choice takes the screen off the interface stack. Only Finish copies the
 * fields back, through the edit copies in `texts`. The gadget indices are shared by Load and
 * HandleInput: 0 Cancel, 1 Finish, 2 and 3 the fields.
 */
#include "editor/briefing_text_screen.h"

#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/screen_id.h"
#include "view/audio/audio_layer.h"

namespace
{
// Printable characters but '"', which the scenario file cannot carry.
std::string BriefingCharacters()
{
    std::string s;
    // Stops at 0x7E, so bytes from 0x80 up cannot be typed here, although IsAllowedCharacter
    // accepts them.
    for (int c = 0x20; c < 0x7F; ++c)
        if (BriefingTexts::IsAllowedCharacter(static_cast<char>(c))) s += static_cast<char>(c);
    return s;
}

HB_UI::TextEdit* MakeField(GameWindowClass& screen, int index, int top, const std::string& text)
{
    auto* field = new HB_UI::TextEdit();
    screen.SetGadget(field, index);
    field->SetFont("Times_AA_14");
    field->SetMaxLength(static_cast<std::int32_t>(BriefingTexts::kMaxLength));
    field->SetFontScale(1.0f);
    field->SetColor(255, 255, 255, 255);
    field->SetRect(290, top, 775, top + 168);
    field->SetAllowedCharacters(BriefingCharacters());
    field->SetText(text, true);
    return field;
}
}  // namespace

BriefingTextScreen& TheBriefingTextScreen()
{
    static BriefingTextScreen screen;
    return screen;
}

BriefingTextScreen::BriefingTextScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_POPUP | SCREEN_FLAG_SHOW_CURSOR;
}

BriefingTextScreen::~BriefingTextScreen()
{
    if (loaded) BriefingTextScreen::Unload();
}

void BriefingTextScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    CurrentScreenId = SCREEN_BRIEFING_TEXT;
    // The one static screen is loaded again on each visit; a choice left from the last visit would
    // block HandleInput and make Update close the pop-up at once.
    choice = -1;
    closeTimer = 1.0f;
    SetBackground(0, "Editor\\Briefing_Popup.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_Util::Rect{199, 131, 824, 636};
        b->TilesDirty = true;
    }
    auto* cancel = new HB_UI::Button();
    SetGadget(cancel, 0);
    cancel->SetStateImage(1, "Gizmos\\Cancel_brf.bmp", 0);
    cancel->SetRect(HB_Util::Rect{568, 601, 662, 626});
    cancel->SetClickSound("ClickD.wav");
    auto* finish = new HB_UI::Button();
    SetGadget(finish, 1);
    finish->SetStateImage(1, "Gizmos\\Finish_brf.bmp", 0);
    finish->SetRect(HB_Util::Rect{685, 601, 779, 626});
    finish->SetClickSound("ClickD.wav");
    MakeField(*this, 2, 190, texts.text[0]);
    MakeField(*this, 3, 422, texts.text[1]);
    loaded = true;
}

void BriefingTextScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
}

bool BriefingTextScreen::HandleInput(float dt)
{
    if (choice != -1) return false;
    const bool base = GameWindowClass::HandleInput(dt);
    if (GetGadget(0) && GetGadget(0)->clicked)
    {
        choice = 0;
        closeTimer = 0;
    }
    else if (GetGadget(1) && GetGadget(1)->clicked)
    {
        choice = 1;
        closeTimer = 0;
        // The fields hold their own text while the player types, so it is fetched here before
        // texts.Finish() cleans and stores it. The cast relies on Load having put TextEdit gadgets
        // at 2 and 3.
        for (int i = 0; i < 2; ++i)
            if (auto* field = static_cast<HB_UI::TextEdit*>(GetGadget(2 + i)))
                texts.editing[i] = field->GetText();
        texts.Finish();
    }
    return base;
}

void BriefingTextScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    if (choice == -1) return;
    closeTimer -= dt;
    if (closeTimer <= 0)
        if (InterfaceControllerClass* stack = InterfaceControllerClass::Current()) stack->RemoveScreen(this);
}

void BriefingTextScreen::Render()
{
    GameWindowClass::Render();
    RenderFade();
}
