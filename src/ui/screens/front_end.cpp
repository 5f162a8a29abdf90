#include "ui/screens/front_end.h"

#include "ui/screen_input.h"
#include "ui/screens/main_menu.h"

namespace
{
GameWindowClass* startScreen = nullptr;
QuitRequestHandler quitHandler = nullptr;
int quitRequests = 0;
}  // namespace

GameWindowClass* GetStartScreen()
{
    return startScreen ? startScreen : &TheMainMenuScreen();
}

void SetStartScreen(GameWindowClass* screen)
{
    startScreen = screen;
}

QuitRequestHandler SetQuitRequestHandler(QuitRequestHandler handler)
{
    QuitRequestHandler old = quitHandler;
    quitHandler = handler;
    return old;
}

void RequestQuit()
{
    ++quitRequests;
    if (quitHandler) quitHandler();
}

int QuitRequestCount()
{
    return quitRequests;
}

const std::string& VersionText()
{
    static const std::string text = "Halbrinth Version " + std::to_string(1) + "." + std::to_string(0);
    return text;
}

bool SkipInputPresent()
{
    const ScreenInputRecord& in = CurrentScreenInput();
    return in.IsHeldOrWentDown(UiKey::Space) || in.IsHeldOrWentDown(UiKey::Escape) ||
           in.IsHeldOrWentDown(UiKey::Enter) || in.IsHeldOrWentDown(UiKey::KeypadEnter) ||
           in.IsMouseButtonDownOrPressed(0);
}
