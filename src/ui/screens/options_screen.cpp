/*
 * Edits the game options on a working copy and stores them when the player leaves. Load copies the
 * options into members and builds the gadgets, HandleInput changes only the members, and Update,
 * once Back has been chosen and the fade has run, writes them back, applies texture detail, saves
 * and opens the main menu. The gadget index ties this together: the tables, ToggleOf,
 * RefreshGroups and the switch in HandleInput use the same numbers and must change together. The
 * music setting is also followed at once, before it is saved.
 */
#include "ui/screens/options_screen.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/sys/diag.h"
#include "ui/gadgets/text_edit.h"
#include "ui/interface_controller.h"
#include "ui/screens/main_menu.h"
#include "util/options.h"
#include "view/audio/audio_layer.h"
#include "view/scenery.h"
#include "view/texture_manager.h"

namespace
{
OptionsApplyHooks applyHooks{&SetTextureResolution, &LoadTreeModels};

constexpr int kBack = 21;
// Each list must stay ascending: its first and last entries decide when the minus and plus buttons
// are disabled.
constexpr std::array<int, 5> kDistanceSteps = {100, 150, 200, 250, 300};
constexpr std::array<int, 5> kLowSteps = {2, 8, 14, 20, 25};
constexpr std::array<int, 5> kHighSteps = {100, 150, 200, 250, 300};

const std::array<int, 5>& StepsOf(int field)
{
    return field == 0 ? kDistanceSteps : field == 15 ? kLowSteps : kHighSteps;
}

struct Item
{
    int index;
    HB_UI::Rect rect;
};
// Plain switches: trees, unit markers, casualty marks, music, unit sounds, jump map, orders menu.
constexpr Item kToggles[] = {{5, {300, 344, 346, 361}}, {6, {300, 398, 346, 415}}, {7, {300, 453, 346, 470}},
                             {8, {794, 179, 840, 196}}, {9, {794, 227, 840, 244}}, {13, {299, 582, 345, 599}},
                             {14, {299, 661, 345, 678}}};
// Two groups with one choice each: 3 and 4 for texture detail, 10 to 12 for ambience.
// RefreshGroups derives their states from the members.
constexpr Item kGroupSwitches[] = {{3, {182, 280, 228, 297}},
                                   {4, {300, 280, 346, 297}},
                                   {10, {795, 306, 841, 323}},
                                   {11, {794, 349, 840, 366}},
                                   {12, {795, 390, 841, 407}}};
// Entries with the same position in kFields, kMinus and kPlus belong together, in the order of the
// values array in Load: view distance, minimum height, maximum height.
constexpr Item kFields[] = {
    {0, {238, 188, 298, 210}}, {15, {698, 571, 758, 593}}, {18, {700, 654, 760, 676}}};
constexpr Item kMinus[] = {{1, {204, 198, 227, 215}}, {16, {667, 581, 690, 598}}, {19, {667, 665, 690, 682}}};
constexpr Item kPlus[] = {{2, {311, 198, 334, 215}}, {17, {769, 581, 792, 598}}, {20, {769, 665, 792, 682}}};

AIOptionsC& Options()
{
    if (!current_options) current_options = new AIOptionsC();
    return *current_options;
}
}  // namespace

OptionsApplyHooks SetOptionsApplyHooks(const OptionsApplyHooks& hooks)
{
    const OptionsApplyHooks old = applyHooks;
    applyHooks = hooks;
    return old;
}

OptionsScreen::OptionsScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_OPAQUE | SCREEN_FLAG_SHOW_CURSOR;
}

// Maps a gadget index to the member it switches. It must cover every index in kToggles, since Load
// dereferences the result unchecked; null for the others makes HandleInput ignore clicks on them.
static bool* ToggleOf(OptionsScreen& s, int index)
{
    switch (index)
    {
        case 5:
            return &s.trees;
        case 6:
            return &s.unitMarkers;
        case 7:
            return &s.casualtyMarks;
        case 8:
            return &s.music;
        case 9:
            return &s.unitSounds;
        case 13:
            return &s.jumpMap;
        case 14:
            return &s.ordersMenuOnSelect;
        default:
            return nullptr;
    }
}

void OptionsScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    leaveDelay = 1.0f;
    choice = -1;
    const AIOptionsC& o = Options();
    viewDistance = static_cast<int>(o.view_distance);
    fullDetailTextures = o.full_detail_textures;
    trees = o.show_trees;
    unitMarkers = o.show_unit_markers;
    casualtyMarks = o.show_casualty_markers;
    music = o.menu_music;
    unitSounds = o.vehicle_sounds;
    // Three choices only: 0 and 1 stand for themselves and anything else becomes 2, which Update
    // stores as -1. A stored 7 thus comes back as -1.
    ambience = o.ambient_track == 0 ? 0 : o.ambient_track == 1 ? 1 : 2;
    jumpMap = o.show_overview_map;
    ordersMenuOnSelect = o.orders_menu_on_select;
    cameraMinHeight = o.camera_min_height;
    cameraMaxHeight = o.camera_max_height;

    SetBackground(0, "Options\\OptionScreen.bmp", 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_Util::Rect{0, 0, 1024, 768};
        b->TilesDirty = true;
    }
    SelectBackground(0);
    const int values[3] = {viewDistance, cameraMinHeight, cameraMaxHeight};
    for (int n = 0; n < 3; ++n)
    {
        auto* field = new HB_UI::TextEdit();
        SetGadget(field, kFields[n].index);
        field->SetFont("Times_AA_14");
        field->SetAlignment(1);
        field->SetMaxLength(3);
        field->SetFontScale(1.0f);
        field->SetColor(0, 0, 0, 255);
        field->SetAllowedCharacters("0123456789");
        field->SetRect(kFields[n].rect);
        field->SetText(std::to_string(values[n]), true);
        field->SetEnabled(false);
        const auto& steps = StepsOf(kFields[n].index);
        for (bool plus : {false, true})
        {
            auto* b = new HB_UI::Button();
            b->SetStateImage(1, plus ? "Gizmos\\Plus_Down.bmp" : "Gizmos\\Minus_Down.bmp", 0);
            b->SetRect(plus ? kPlus[n].rect : kMinus[n].rect);
            b->SetClickSound("ClickD.wav");
            // A button that would lead past the end of the list starts disabled: at 100 the view
            // distance has no minus, at 300 no plus.
            b->SetEnabled(values[n] != (plus ? steps.back() : steps.front()));
            SetGadget(b, plus ? kPlus[n].index : kMinus[n].index);
        }
    }
    for (const Item& t : kToggles)
    {
        auto* sw = new HB_UI::Switch();
        sw->SetStateImage(1, "Gizmos\\Editor_but_1.bmp", 0);
        sw->SetRect(t.rect);
        sw->SetClickSound("ClickD.wav");
        sw->SetState(*ToggleOf(*this, t.index) ? 1 : 0);
        SetGadget(sw, t.index);
    }
    for (const Item& g : kGroupSwitches)
    {
        auto* sw = new HB_UI::Switch();
        sw->SetStateImage(1, "Gizmos\\Editor_but_1.bmp", 0);
        sw->SetRect(g.rect);
        sw->SetClickSound("ClickD.wav");
        sw->stateLocked = true;
        SetGadget(sw, g.index);
        // Needs the gadget in its slot already, because it is looked up by index; this call gives
        // the switch its first state.
        RefreshGroups(g.index);
    }
    auto* back = new HB_UI::Button();
    back->SetStateImage(2, "Gizmos\\A_cable_1.bmp", 8);
    back->SetStateImage(1, "Gizmos\\A_Cable_1.bmp", 8);
    back->SetRect(HB_UI::Rect{31, 660, 108, 739});
    back->SetHoverSound("highbeep.wav");
    back->SetClickSound("ClickD.wav");
    SetGadget(back, kBack);
    StartFade(false, 0.4f);
    loaded = true;
}

void OptionsScreen::Unload()
{
    if (loaded) GameWindowClass::Unload();
}

// Derives a group switch from the member it stands for. The chosen one is on and disabled, so it
// cannot be clicked off and its group keeps a choice; the others are off and can be clicked.
// Indices outside the groups return untouched.
void OptionsScreen::RefreshGroups(int index)
{
    HB_UI::Gadget* g = GetGadget(index);
    if (!g) return;
    bool chosen;
    switch (index)
    {
        case 3:
            chosen = fullDetailTextures;
            break;
        case 4:
            chosen = !fullDetailTextures;
            break;
        case 10:
            chosen = ambience == 0;
            break;
        case 11:
            chosen = ambience == 1;
            break;
        case 12:
            chosen = ambience == 2;
            break;
        default:
            return;
    }
    g->SetState(chosen ? 1 : 0);
    g->SetEnabled(!chosen);
}

void OptionsScreen::ShowNumber(int field, int value)
{
    if (auto* f = static_cast<HB_UI::TextEdit*>(GetGadget(field))) f->SetText(std::to_string(value), false);
}

// Moves value one place along its list and updates its buttons and field. With view distance 150
// and direction -1, the position goes from 1 to 0, value becomes 100, minus is disabled and plus
// enabled.
void OptionsScreen::StepNumber(int field, int minusButton, int plusButton, int& value, int direction)
{
    const auto& steps = StepsOf(field);
    const auto at = std::find(steps.begin(), steps.end(), value);
    if (at == steps.end()) return;  // off the list: left as it is
    const auto i = at - steps.begin() + direction;
    if (i < 0 || i >= static_cast<std::ptrdiff_t>(steps.size())) return;
    value = steps[static_cast<std::size_t>(i)];
    if (HB_UI::Gadget* minus = GetGadget(minusButton)) minus->SetEnabled(value != steps.front());
    if (HB_UI::Gadget* plus = GetGadget(plusButton)) plus->SetEnabled(value != steps.back());
    ShowNumber(field, value);
}

bool OptionsScreen::HandleInput(float dt)
{
    // Choosing Back shuts input off until the screen is left, so no setting changes between the
    // click and the save.
    if (IsFading() || choice >= 0) return false;
    const bool used = GameWindowClass::HandleInput(dt);
    for (int i = 0; i <= kBack; ++i)
    {
        HB_UI::Gadget* g = GetGadget(i);
        if (g && g->clicked)
        {
            switch (i)
            {
                case 1:
                    StepNumber(0, 1, 2, viewDistance, -1);
                    break;
                case 2:
                    StepNumber(0, 1, 2, viewDistance, 1);
                    break;
                case 3:
                    fullDetailTextures = true;
                    break;
                case 4:
                    fullDetailTextures = false;
                    break;
                case 10:
                case 11:
                case 12:
                    // Slots 10 to 12 lie in the order of the ambience values, so 11 gives 1.
                    ambience = i - 10;
                    break;
                case 16:
                    StepNumber(15, 16, 17, cameraMinHeight, -1);
                    break;
                case 17:
                    StepNumber(15, 16, 17, cameraMinHeight, 1);
                    break;
                case 19:
                    StepNumber(18, 19, 20, cameraMaxHeight, -1);
                    break;
                case 20:
                    StepNumber(18, 19, 20, cameraMaxHeight, 1);
                    break;
                case kBack:
                    choice = kBack;
                    break;
                default:
                    if (bool* v = ToggleOf(*this, i)) *v = !*v;
                    break;
            }
        }
        // Runs for each index, clicked or not. A click on 4 changes the group after 3 was
        // refreshed, and 3 catches up in the next pass.
        RefreshGroups(i);
    }
    if (choice >= 0)
    {
        leaveDelay = 0.45f;
        StartFade(true, 0.4f);
    }
    return used;
}

void OptionsScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    // Follows the switch on the spot, before anything is saved, and starts the track again when it
    // is no longer playing.
    if (music && !is_music_playing())
        play_music("music0.wav");
    else if (!music && is_music_playing())
        stop_music();
    if (choice < 0) return;
    leaveDelay -= dt;
    if (leaveDelay > 0 || choice != kBack) return;
    AIOptionsC& o = Options();
    o.view_distance = std::clamp(static_cast<float>(viewDistance), 0.0f, 300.0f);
    // Compared before the option is overwritten, so the hooks for textures and tree models run
    // only when the detail really changed.
    if (fullDetailTextures != o.full_detail_textures)
    {
        o.full_detail_textures = fullDetailTextures;
        if (applyHooks.setTextureResolution) applyHooks.setTextureResolution(fullDetailTextures ? 1 : 0);
        if (applyHooks.loadTreeModels) applyHooks.loadTreeModels();
    }
    o.show_trees = trees;
    o.show_unit_markers = unitMarkers;
    o.show_casualty_markers = casualtyMarks;
    o.show_overview_map = jumpMap;
    o.orders_menu_on_select = ordersMenuOnSelect;
    o.menu_music = music;
    o.vehicle_sounds = unitSounds;
    // The limits are the ends of the step lists; a stored minimum height of 40, which no button
    // could move, is saved as 25.
    o.camera_min_height = std::clamp(cameraMinHeight, 2, 25);
    o.camera_max_height = std::clamp(cameraMaxHeight, 100, 300);
    o.ambient_track = ambience == 0 ? 0 : ambience == 1 ? 1 : -1;
    // A failed write is only logged: the new values stay in current_options and hold for this run.
    if (!o.SaveOptions()) sys::DebugOut("OptionsScreen::Update() - cannot write options.sav");
    // Reset before leaving, as this one object is shown again and a choice left standing would
    // start another leave.
    choice = -1;
    if (InterfaceControllerClass* stack = InterfaceControllerClass::Current())
    {
        stack->PopScreenIfTop(this);
        stack->PushScreen(&TheMainMenuScreen(), 0);
    }
}

void OptionsScreen::Render()
{
    GameWindowClass::Render();
    // Drawn last so the fade covers the gadgets as well.
    RenderFade();
}

OptionsScreen& TheOptionsScreen()
{
    static OptionsScreen screen;
    return screen;
}
