#pragma once
// The screens between start-up and the first interactive screen: the logo
// and intro videos, or, when a video is missing, three still logo screens of
// four seconds each. Each ends by popping itself and pushing the next; skip
// input cuts any of them short (0.2 s later). All are opaque, without cursor.

#include "ui/game_window.h"
#include "ui/video.h"

class IntroVideoScreen : public GameWindowClass
{
public:
    IntroVideoScreen();
    ~IntroVideoScreen() override;
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    float countdown = 4.0f;
    bool skipping = false;
    HB_Util::RefPtr<HB_Util::Video> video;
};

// 0 while the logo video plays, 1 once the intro video was asked for.
extern int VideoStage;

class LogoScreen : public GameWindowClass
{
public:
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    float countdown = 1.0f;
    bool fadingOut = false;

protected:
    LogoScreen(const char* picture, bool playsMusic);
    virtual GameWindowClass* NextScreen() const = 0;

private:
    const char* picture_;
    bool playsMusic_;
};

class PublisherLogoScreen : public LogoScreen
{
public:
    PublisherLogoScreen() : LogoScreen("Logos\\Publisher-Icon.bmp", false) {}

protected:
    GameWindowClass* NextScreen() const override;
};

class KestruneLogoScreen : public LogoScreen
{
public:
    KestruneLogoScreen() : LogoScreen("Logos\\Kestrune_logo_1024.bmp", false) {}

protected:
    GameWindowClass* NextScreen() const override;
};

class HLBLogoScreen : public LogoScreen
{
public:
    HLBLogoScreen() : LogoScreen("Logos\\HLBLogo.bmp", true) {}

protected:
    GameWindowClass* NextScreen() const override;
};

// The program's single instances.
IntroVideoScreen& TheIntroVideoScreen();
PublisherLogoScreen& ThePublisherLogoScreen();
KestruneLogoScreen& TheKestruneLogoScreen();
HLBLogoScreen& TheHLBLogoScreen();
