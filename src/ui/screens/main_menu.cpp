/*
 * Shows the main menu and turns a click into the next screen. HandleInput stores the clicked slot
 * in choice and starts the fade; Update waits out leaveDelay, pops the menu and pushes what
 * MainMenuTarget names. Slots 0-4 are both the button numbers and the indexes into the tables of
 * pictures and targets, so their orders must agree. Quit is slot 5, just past those tables, and is
 * handled before any lookup.
 */
#include "ui/screens/main_menu.h"

#include "platform/sys/diag.h"
#include "ui/interface_controller.h"
#include "ui/screens/front_end.h"
#include "ui/screens/game_screen.h"
#include "ui/screens/multiplayer_screen.h"
#include "ui/screens/options_screen.h"
#include "util/options.h"
#include "view/audio/audio_layer.h"

namespace
{
// A null entry means that nobody has set a screen. MainMenuTarget then supplies its default for 0,
// 2 and 3, while 1 and 4 have none.
std::array<GameWindowClass*, 5> menuTargets{};

struct MenuButton
{
    HB_UI::Rect rect;
};
constexpr MenuButton kButtons[5] = {{{148, 217, 199, 248}},
                                    {{148, 308, 199, 339}},
                                    {{148, 400, 199, 431}},
                                    {{148, 493, 199, 524}},
                                    {{148, 586, 199, 617}}};
constexpr const char* kPreviews[5] = {"MainMenu\\Play_Game_Pic.bmp", "MainMenu\\Basic_Train_Pic.bmp",
                                      "MainMenu\\Multi_Player_Pic.bmp", "MainMenu\\Game_Options_Pic.bmp",
                                      "MainMenu\\Editor_Pic.bmp"};
// The slot after Quit. It is also the last one HandleInput visits, and a click on it is not a
// choice.
constexpr int kPreview = 6;
constexpr const char* kBackground = "MainMenu\\Main_Screen.bmp";
constexpr const char* kButtonImage = "Gizmos\\Red_Button_1.bmp";
constexpr const char* kQuitImage = "Gizmos\\A_cable_1.bmp";
}  // namespace

std::vector<std::string> MainMenuPictures()
{
    std::vector<std::string> pictures{kBackground, kButtonImage, kQuitImage};
    pictures.insert(pictures.end(), std::begin(kPreviews), std::end(kPreviews));
    return pictures;
}

// A number outside 0-4 is ignored. Setting null brings the default back, where there is one.
void SetMainMenuTarget(int choice, GameWindowClass* screen)
{
    if (choice >= 0 && choice < static_cast<int>(menuTargets.size())) menuTargets[choice] = screen;
}

// The defaults are looked up here, when asked for, so those screens are not built before they are
// needed. Returns null for a number outside 0-4 and for an unset 1 or 4.
GameWindowClass* MainMenuTarget(int choice)
{
    if (choice == 0 && !menuTargets[0]) return &TheGameScreen();
    if (choice == 2 && !menuTargets[2]) return &TheMultiplayerScreen();
    if (choice == 3 && !menuTargets[3]) return &TheOptionsScreen();
    return choice >= 0 && choice < static_cast<int>(menuTargets.size()) ? menuTargets[choice] : nullptr;
}

MainMenuScreen::MainMenuScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_OPAQUE | SCREEN_FLAG_SHOW_CURSOR;
}

MainMenuScreen::~MainMenuScreen()
{
    versionFont = nullptr;
}

void MainMenuScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    versionFont = HB_Util::Font::Load("Cornerstone_AA_14");
    if (versionFont)
    {
        versionFont->red = versionFont->green = versionFont->blue = 0;
        versionFont->alpha = 255;
    }
    // Missing options count as music off. Music that is already playing goes on, so coming back to
    // the menu doesn't start the track over.
    const bool musicOn = current_options && current_options->menu_music;
    if (musicOn && !is_music_playing())
        play_music("music0.wav");
    else if (!musicOn)
        stop_music();
    leaveDelay = 1.0f;
    // The menu is one lasting object: a choice left from the last visit would block input and make
    // Update leave again.
    choice = -1;

    SetBackground(0, kBackground, 0);
    if (HB_Util::Bitmap* b = GetBackground(0))
    {
        b->DestRect = HB_Util::Rect{0, 0, 1024, 768};
        b->TilesDirty = true;
    }
    SelectBackground(0);
    for (int i = 0; i < 5; ++i)
    {
        auto* button = new HB_UI::Button();
        button->SetStateImage(1, kButtonImage, 8);
        button->SetRect(kButtons[i].rect);
        button->SetClickSound("ClickD.wav");
        SetGadget(button, i);
    }
    auto* quit = new HB_UI::Button();
    quit->SetStateImage(1, kQuitImage, 8);
    quit->SetStateImage(2, kQuitImage, 8);
    quit->SetRect(HB_UI::Rect{31, 660, 108, 739});
    quit->SetHoverSound("highbeep.wav");
    quit->SetClickSound("ClickD.wav");
    SetGadget(quit, 5);
    auto* preview = new HB_UI::Gadget();
    preview->SetStateCount(5);
    for (int i = 0; i < 5; ++i) preview->SetStateImage(i, kPreviews[i], 0);
    preview->SetRect(HB_UI::Rect{512, 116, 916, 538});
    // This gadget's states are the five previews rather than button looks; HandleInput picks one
    // by the number of the hovered item.
    preview->stateLocked = true;
    preview->SetState(0);
    SetGadget(preview, kPreview);

    StartFade(false, 0.4f);
    loaded = true;
}

void MainMenuScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
    versionFont = nullptr;
}

// Closed during fades and after a choice, so the first pass with a click decides. If two slots
// were clicked in that pass, the higher number would win.
bool MainMenuScreen::HandleInput(float dt)
{
    if (IsFading() || choice >= 0) return false;
    const bool used = GameWindowClass::HandleInput(dt);
    HB_UI::Gadget* preview = GetGadget(kPreview);
    for (int i = 0; i <= kPreview; ++i)
    {
        HB_UI::Gadget* g = GetGadget(i);
        if (!g) continue;
        if (i <= 4 && g->hover && preview) preview->SetState(i);
        if (i <= 5 && g->clicked)
        {
            choice = i;
            // The fade takes 0.4 s, so the menu is black for the last 0.05 s.
            leaveDelay = 0.45f;
            StartFade(true, 0.4f);
        }
    }
    return used;
}

void MainMenuScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    update_music();
    if (choice < 0) return;
    leaveDelay -= dt;
    if (leaveDelay > 0) return;
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    // Copied before the stack changes, because Load sets choice back to -1.
    const int chosen = choice;
    if (!stack) return;
    stack->PopScreenIfTop(this);
    if (chosen == 5)
    {
        RequestQuit();
        stack->PushScreen(this, 0);
        return;
    }
    GameWindowClass* target = MainMenuTarget(chosen);
    if (!target)
    {
        // Slots 1 and 4 end here until SetMainMenuTarget gives them a screen.
        sys::DebugOut("MainMenuScreen::Update() - choice " + std::to_string(chosen) + " has no screen yet");
        target = this;
    }
    stack->PushScreen(target, 0);
}

void MainMenuScreen::Render()
{
    GameWindowClass::Render();
    if (versionFont) versionFont->DrawText(VersionText(), 1001, 24, 1.0f, 1);
    RenderFade();
}

MainMenuScreen& TheMainMenuScreen()
{
    static MainMenuScreen screen;
    return screen;
}
