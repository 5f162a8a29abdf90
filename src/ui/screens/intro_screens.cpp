#include "ui/screens/intro_screens.h"

#include "ui/interface_controller.h"
#include "ui/screens/front_end.h"
#include "util/options.h"
#include "view/audio/audio_layer.h"

int VideoStage = 0;

namespace
{
void ReplaceTop(GameWindowClass* self, GameWindowClass* next)
{
    InterfaceControllerClass* stack = InterfaceControllerClass::Current();
    if (!stack) return;
    stack->PopScreenIfTop(self);
    stack->PushScreen(next, 0);
}

void FullScreenBackground(GameWindowClass& screen, const char* file)
{
    screen.SetBackground(0, file, 0);
    if (HB_Util::Bitmap* b = screen.GetBackground(0))
    {
        b->DestRect = HB_Util::Rect{0, 0, 1024, 768};
        b->TilesDirty = true;
    }
    screen.SelectBackground(0);
}
}  // namespace

IntroVideoScreen::IntroVideoScreen() : GameWindowClass(false)
{
    flags = SCREEN_FLAG_OPAQUE;
}

IntroVideoScreen::~IntroVideoScreen()
{
    video = nullptr;
}

bool IntroVideoScreen::HandleInput(float)
{
    return false;
}

void IntroVideoScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    // Not waiting for the decoder's libraries, still loading beside start-up:
    // the screen counts the video as there until it needs it (Update).
    video = HB_Util::Video::OpenWhenReady("publisher-logo long.avi");
    FullScreenBackground(*this, "Common\\BlackFade.bmp");
    loaded = true;
    skipping = false;
    VideoStage = 0;
    countdown = 4.0f;
}

void IntroVideoScreen::Unload()
{
    if (!loaded) return;
    GameWindowClass::Unload();
    video = nullptr;
}

void IntroVideoScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    // The skip is taken first (a screen without its video leaves below all the
    // same): whether a video still opening is waited for depends on it.
    if (video && !skipping && SkipInputPresent())
    {
        skipping = true;
        countdown = 0.2f;
    }
    // A video still opening is waited for only once its frames are shown or
    // the screen is about to leave: until then a held skip key does not wait.
    if (video && !video->Settle(!skipping || countdown - dt <= 0)) video = nullptr;
    if (!video)
    {
        ReplaceTop(this, VideoStage == 0 ? static_cast<GameWindowClass*>(&ThePublisherLogoScreen())
                                         : static_cast<GameWindowClass*>(&TheKestruneLogoScreen()));
        return;
    }
    if (skipping) countdown -= dt;
    if (countdown <= 0)
    {
        ReplaceTop(this, GetStartScreen());
        return;
    }
    video->AddTime(dt);
}

void IntroVideoScreen::Render()
{
    GameWindowClass::Render();
    if (!video || skipping) return;
    if (!video->Update())
    {
        if (VideoStage == 0)
        {
            VideoStage = 1;
            video = HB_Util::Video::Open("HLBIntro.avi");
        }
        else
            skipping = true;  // 4 s of black, then the start screen
    }
}

LogoScreen::LogoScreen(const char* picture, bool playsMusic)
    : GameWindowClass(false), picture_(picture), playsMusic_(playsMusic)
{
    flags = SCREEN_FLAG_OPAQUE;
}

bool LogoScreen::HandleInput(float)
{
    return false;
}

void LogoScreen::Load()
{
    if (loaded) return;
    GameWindowClass::Load();
    if (playsMusic_ && current_options && current_options->menu_music) play_music("music0.wav");
    FullScreenBackground(*this, picture_);
    fadingOut = false;
    StartFade(false, 0.4f);
    loaded = true;
    countdown = 4.0f;
}

void LogoScreen::Unload()
{
    if (loaded) GameWindowClass::Unload();
}

void LogoScreen::Update(float dt)
{
    GameWindowClass::Update(dt);
    countdown -= dt;
    if (!fadingOut && SkipInputPresent())
    {
        fadingOut = true;
        countdown = 0.2f;
        StartFade(true, 0.18f);
    }
    if (countdown <= 1.0f && !fadingOut)
    {
        fadingOut = true;
        StartFade(true, countdown - 0.1f);
    }
    if (countdown <= 0) ReplaceTop(this, NextScreen());
}

void LogoScreen::Render()
{
    GameWindowClass::Render();
    RenderFade();
}

GameWindowClass* PublisherLogoScreen::NextScreen() const
{
    return &TheKestruneLogoScreen();
}

GameWindowClass* KestruneLogoScreen::NextScreen() const
{
    return &TheHLBLogoScreen();
}

GameWindowClass* HLBLogoScreen::NextScreen() const
{
    return GetStartScreen();
}

IntroVideoScreen& TheIntroVideoScreen()
{
    static IntroVideoScreen screen;
    return screen;
}

PublisherLogoScreen& ThePublisherLogoScreen()
{
    static PublisherLogoScreen screen;
    return screen;
}

KestruneLogoScreen& TheKestruneLogoScreen()
{
    static KestruneLogoScreen screen;
    return screen;
}

HLBLogoScreen& TheHLBLogoScreen()
{
    static HLBLogoScreen screen;
    return screen;
}
