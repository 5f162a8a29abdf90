/*
 * Runs one screen: HandleInput passes the polled mouse and keys to the gadgets, Update advances
 * them and the fade, and Render draws background, gadgets and fade in that order. Button events,
 * Update and Render walk a copy of the gadget list, whose references keep the gadgets alive if a
 * handler changes the list. Activate makes the next input pass report the pointer position and
 * keeps the next Update from advancing the fade. The fade picture is one static bitmap for all
 * screens, while progress and alpha belong to each screen.
 */
#include "ui/game_window.h"

#include <algorithm>

#include "ui/draw2d.h"
#include "ui/screen_input.h"

// Null until LoadFadeBitmap runs; RenderFade then draws nothing, though the fade's timing still
// advances.
HB_Util::RefPtr<HB_Util::Bitmap> GameWindowClass::fadeBitmap;

GameWindowClass::GameWindowClass(bool keep) : keepLoaded(keep) {}

GameWindowClass::~GameWindowClass()
{
    // Calls the non-virtual helper because a virtual Unload called from a destructor would not
    // reach a derived class anyway.
    if (loaded) UnloadBase();
}

void GameWindowClass::LoadFadeBitmap()
{
    fadeBitmap = new HB_Util::Bitmap("common\\blackfade.bmp", 0);
    fadeBitmap->DestRect = HB_Util::Rect{0, 0, 1024, 768};
    fadeBitmap->TilesDirty = true;
}

void GameWindowClass::FreeFadeBitmap()
{
    fadeBitmap = nullptr;
}

HB_UI::Gadget* GameWindowClass::GetGadget(int index) const
{
    if (index < 0 || index >= GadgetCount()) return nullptr;
    return gadgets[static_cast<std::size_t>(index)].Get();
}

HB_UI::Gadget* GameWindowClass::AddGadget(HB_UI::Gadget* gadget)
{
    if (!gadget) return nullptr;
    // The list takes a reference; the returned pointer is the argument, handed back for further
    // setup.
    gadgets.emplace_back(gadget);
    return gadget;
}

HB_UI::Gadget* GameWindowClass::SetGadget(HB_UI::Gadget* gadget, int index)
{
    if (index < 0) return nullptr;
    if (index >= GadgetCount()) gadgets.resize(static_cast<std::size_t>(index) + 1);
    gadgets[static_cast<std::size_t>(index)] = gadget;
    return gadget;
}

void GameWindowClass::SetBackground(int index, const std::string& file, std::uint32_t bitmapFlags)
{
    if (index < 0 || index >= 16) return;
    if (file.empty())
        backgrounds[static_cast<std::size_t>(index)] = nullptr;
    else
        backgrounds[static_cast<std::size_t>(index)] = new HB_Util::Bitmap(file, bitmapFlags);
}

HB_Util::Bitmap* GameWindowClass::GetBackground(int index) const
{
    if (index < 0 || index >= 16) return nullptr;
    return backgrounds[static_cast<std::size_t>(index)].Get();
}

void GameWindowClass::SelectBackground(int index)
{
    if (index >= 0 && index < 16) backgroundIndex = index;
}

void GameWindowClass::StartFade(bool toBlack, float seconds)
{
    // A zero or negative length would make the alpha a NaN.
    if (!(seconds > 0.001f)) seconds = 0.001f;
    fadeToBlack = toBlack;
    fadeLength = fadeRemaining = seconds;
    // Fading to black starts with the overlay clear (0), fading from black starts with it full
    // (1).
    fadeAlpha = toBlack ? 0.0f : 1.0f;
    fading = true;
    if (flags & SCREEN_FLAG_SHOW_CURSOR) SetSoftwareCursorHidden(true);
}

void GameWindowClass::RenderFade()
{
    if (!fadeBitmap) return;
    fadeBitmap->alpha = fadeAlpha;
    fadeBitmap->TilesDirty = true;
    fadeBitmap->Draw(0);
}

bool GameWindowClass::HandleInput(float)
{
    // Clicks last for one input pass: cleared here, set during the button replay, then read by the
    // screen and by Update.
    for (auto& g : gadgets)
        if (g) g->ClearClicks();
    const ScreenInputRecord& in = CurrentScreenInput();
    // Hover has to be current before the buttons are replayed, since a gadget accepts a press only
    // while hovered. The first pass after Activate reports the position even if the pointer has
    // not moved.
    if (firstMouseMove || in.mouseX != lastMouseX || in.mouseY != lastMouseY)
    {
        for (auto& g : gadgets)
            if (g) g->OnMouseMove(in.mouseX, in.mouseY);
        lastMouseX = in.mouseX;
        lastMouseY = in.mouseY;
    }
    else
    {
        // A button enabled under a pointer that stays put takes its click all the same.
        for (auto& g : gadgets)
            if (g && g->HoverStale()) g->RefreshHover(in.mouseX, in.mouseY);
    }
    firstMouseMove = false;
    // Gadgets may be replaced by a handler: walk a copy of the references.
    const std::vector<HB_Util::RefPtr<HB_UI::Gadget>> list = gadgets;
    ReplayButton(in, 0, leftButtonDown, list);
    // Walks backwards so that, of several clicked gadgets, the one drawn last and so on top gets
    // the focus. With no left click the focus stays where it is.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (*it && (*it)->clicked)
        {
            if (it->Get() != focusGadget.Get()) SetFocusGadget(it->Get());
            break;
        }
    ReplayButton(in, 1, rightButtonDown, list);
    // Comes after the focus change, so a click and a key in the same tick send the text to the
    // newly focused gadget.
    PassTypedText(in);
    return false;
}

void GameWindowClass::PassTypedText(const ScreenInputRecord& in)
{
    if (!focusGadget || !in.AnyWentDown()) return;
    // This extra reference keeps the gadget alive if its handler moves the focus elsewhere.
    const HB_Util::RefPtr<HB_UI::Gadget> focus = focusGadget;
    focus->OnTextInput(in.typed);
}

void GameWindowClass::ReplayButton(const ScreenInputRecord& in, int button, bool& down,
                                   const std::vector<HB_Util::RefPtr<HB_UI::Gadget>>& list)
{
    auto send = [&](bool press)
    {
        // All gadgets get the event; each decides from its own hover and press flags whether it is
        // meant.
        for (auto& g : list)
        {
            if (!g) continue;
            if (button == 0 && press)
                g->OnLeftDown();
            else if (button == 0)
                g->OnLeftUp();
            else if (press)
                g->OnRightDown();
            else
                g->OnRightUp();
        }
        down = press;
    };
    // The poll's presses and releases in the only order they can have come,
    // so a click made between two polls reaches the gadgets as one; then the
    // state held now. A burst is bounded by the device's 32-event buffer.
    std::int32_t presses = std::clamp(in.buttonPresses[static_cast<std::size_t>(button)], 0, 32);
    std::int32_t releases = std::clamp(in.buttonReleases[static_cast<std::size_t>(button)], 0, 32);
    // Presses and releases must alternate, so the current state tells which came next. Starting up
    // with 2 presses and 1 release gives press, release, press; starting down with 1 of each gives
    // release, press. Counts that do not fit the alternation are dropped by the break.
    while (presses > 0 || releases > 0)
    {
        if (down && releases > 0)
            --releases, send(false);
        else if (!down && presses > 0)
            --presses, send(true);
        else
            break;
    }
    const bool held = in.IsMouseButtonDown(button);
    // Brings the gadgets in line with the real button when the counts alone did not, for example a
    // button held with no press counted.
    if (held != down) send(held);
}

void GameWindowClass::Update(float dt)
{
    const std::vector<HB_Util::RefPtr<HB_UI::Gadget>> list = gadgets;
    for (auto& g : list)
        if (g) g->Update(dt);
    // The first update after Activate moves the gadgets but not the fade, so that tick's dt is not
    // taken off the fade's length.
    if (firstUpdate)
    {
        firstUpdate = false;
        return;
    }
    if (!fading) return;
    fadeRemaining = std::max(0.0f, fadeRemaining - dt);
    if (fadeRemaining <= 0)
    {
        fading = false;
        // The cursor returns only after a fade from black; after a fade to black it stays hidden.
        if (!fadeToBlack && (flags & SCREEN_FLAG_SHOW_CURSOR)) SetSoftwareCursorHidden(false);
    }
    // The remaining share is the alpha when fading from black, and its complement when fading to
    // black: 1.5 s left of 2 s gives 0.75 or 0.25. A finished fade to black rests at 1, so
    // IsFading stays true and Render goes on covering the screen.
    fadeAlpha = fadeRemaining / fadeLength;
    if (fadeToBlack) fadeAlpha = 1.0f - fadeAlpha;
}

bool GameWindowClass::OpaqueCover(HB_Util::Rect&) const
{
    return false;
}

bool GameWindowClass::BackgroundCover(HB_Util::Rect& out) const
{
    const HB_Util::Bitmap* background = GetBackground(backgroundIndex);
    return background && background->OpaqueRect(0, out);
}

void GameWindowClass::Render()
{
    if (gfx::Device* device = HB_UI::InterfaceDevice())
    {
        // With the depth test off, drawing order alone decides what lies on top. The states are
        // set on each Render, so it does not depend on what was drawn before.
        device->SetRenderState(gfx::RenderState::ZWriteEnable, 0);
        device->SetRenderState(gfx::RenderState::ZEnable, 0);
        device->SetRenderState(gfx::RenderState::ShadeMode, gfx::Shade::Gouraud);
        device->SetTextureStageState(0, gfx::StageState::MinFilter, gfx::Filter::Linear);
        device->SetTextureStageState(0, gfx::StageState::MagFilter, gfx::Filter::Linear);
        device->SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
        device->SetRenderState(gfx::RenderState::SrcBlend, gfx::Blend::SrcAlpha);
        device->SetRenderState(gfx::RenderState::DestBlend, gfx::Blend::InvSrcAlpha);
    }
    if (HB_Util::Bitmap* background = GetBackground(backgroundIndex)) background->Draw(0);
    const std::vector<HB_Util::RefPtr<HB_UI::Gadget>> list = gadgets;
    for (auto& g : list)
        if (g) g->Render();
    if (IsFading()) RenderFade();
}

void GameWindowClass::Load()
{
    SetSoftwareCursorHidden(!(flags & SCREEN_FLAG_SHOW_CURSOR));
}

void GameWindowClass::UnloadBase()
{
    // Drops the screen's references; activeButton is a plain pointer that is not owned, so it is
    // only reset. The focused gadget gets no OnFocusLost here.
    for (auto& b : backgrounds) b = nullptr;
    gadgets.clear();
    focusGadget = nullptr;
    activeButton = nullptr;
    loaded = false;
}

void GameWindowClass::Unload()
{
    UnloadBase();
}

void GameWindowClass::Activate()
{
    firstMouseMove = true;
    firstUpdate = true;
}

void GameWindowClass::SetFocusGadget(HB_UI::Gadget* gadget)
{
    // Setting the same gadget again must not send it a lost and gained pair. Otherwise the old
    // gadget is told first, then the new one, and either may be null.
    if (gadget == focusGadget.Get()) return;
    activeButton = nullptr;
    if (focusGadget) focusGadget->OnFocusLost();
    focusGadget = gadget;
    if (focusGadget) focusGadget->OnFocusGained();
}

void GameWindowClass::SetActiveButton(GameButtonClass* button)
{
    if (button == activeButton) return;
    if (focusGadget) focusGadget->OnFocusLost();
    activeButton = button;
}
