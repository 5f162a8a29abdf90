#include "ui/interface_controller.h"

#include <algorithm>
#include <vector>

#include "platform/gfx/device.h"
#include "ui/draw2d.h"

namespace
{
std::string& VideoFolder()
{
    static std::string folder = "Videos\\";
    return folder;
}

InterfaceControllerClass* current = nullptr;
GameWindowClass* firstScreen = nullptr;
}  // namespace

void SetVideoFolder(const std::string& folder)
{
    VideoFolder() = folder;
}

const std::string& GetVideoFolder()
{
    return VideoFolder();
}

void InterfaceControllerUpdate::Update(float dt)
{
    owner_.Update(dt);
}

InterfaceControllerClass::InterfaceControllerClass()
    : Renderable(10000, "InterfaceController"), update_(*this)
{
    current = this;
}

InterfaceControllerClass::~InterfaceControllerClass()
{
    while (topNode) PopScreen();
    if (current == this) current = nullptr;
}

InterfaceControllerClass* InterfaceControllerClass::Current()
{
    return current;
}

void InterfaceControllerClass::SetFirstScreen(GameWindowClass* screen)
{
    firstScreen = screen;
}

void InterfaceControllerClass::Start()
{
    GameWindowClass::LoadFadeBitmap();
    if (firstScreen) PushScreen(firstScreen, 0);
}

void InterfaceControllerClass::PopAllScreens()
{
    while (topNode) PopScreen();
    GameWindowClass::FreeFadeBitmap();
}

void InterfaceControllerClass::PushScreen(GameWindowClass* screen, std::int32_t argument)
{
    if (!screen) return;
    auto node = std::make_unique<ScreenStackNode>();
    node->screen = screen;
    node->id = nextId_++;
    node->next = std::move(topNode);
    topNode = std::move(node);
    screen->pushArgument = argument;
    if (!screen->loaded) screen->Load();
    screen->Activate();
    topScreen = topNode ? topNode->screen : nullptr;
}

GameWindowClass* InterfaceControllerClass::PopScreen()
{
    if (!topNode)
    {
        topScreen = nullptr;
        return nullptr;
    }
    std::unique_ptr<ScreenStackNode> node = std::move(topNode);
    topNode = std::move(node->next);
    GameWindowClass* screen = node->screen;
    screen->pushArgument = 0;
    if (!screen->keepLoaded) screen->Unload();
    topScreen = topNode ? topNode->screen : nullptr;
    return screen;
}

void InterfaceControllerClass::PopScreenIfTop(GameWindowClass* screen)
{
    if (screen && screen == topScreen) PopScreen();
}

void InterfaceControllerClass::RemoveScreen(GameWindowClass* screen)
{
    if (!screen) return;
    bool found = false;
    std::unique_ptr<ScreenStackNode>* link = &topNode;
    while (*link)
    {
        if ((*link)->screen == screen)
        {
            std::unique_ptr<ScreenStackNode> node = std::move(*link);
            *link = std::move(node->next);
            found = true;
        }
        else
        {
            link = &(*link)->next;
        }
    }
    topScreen = topNode ? topNode->screen : nullptr;
    if (found)
    {
        screen->pushArgument = 0;
        if (!screen->keepLoaded) screen->Unload();
    }
}

bool InterfaceControllerClass::IsOnStack(const GameWindowClass* screen) const
{
    for (const ScreenStackNode* n = topNode.get(); n; n = n->next.get())
        if (n->screen == screen) return true;
    return false;
}

int InterfaceControllerClass::Depth() const
{
    int d = 0;
    for (const ScreenStackNode* n = topNode.get(); n; n = n->next.get()) ++d;
    return d;
}

bool InterfaceControllerClass::IsLinked(std::uint64_t id) const
{
    for (const ScreenStackNode* n = topNode.get(); n; n = n->next.get())
        if (n->id == id) return true;
    return false;
}

bool InterfaceControllerClass::HandleInput(float dt)
{
    if (!topScreen) return false;
    return topScreen->HandleInput(dt);
}

void InterfaceControllerClass::Update(float dt)
{
    ScreenStackNode* node = topNode.get();
    while (node)
    {
        ScreenStackNode* below = node->next.get();
        const std::uint64_t belowId = below ? below->id : 0;
        const std::uint32_t screenFlags = node->screen->flags;
        node->screen->Update(dt);
        if ((screenFlags & SCREEN_FLAG_OPAQUE) || !below) break;
        // The update may have freed the node below (popping every screen).
        if (!IsLinked(belowId)) break;
        node = below;
    }
}

std::vector<GameWindowClass*> InterfaceControllerClass::DrawnScreens() const
{
    std::vector<GameWindowClass*> drawn;
    for (ScreenStackNode* n = topNode.get(); n; n = n->next.get())
    {
        drawn.push_back(n->screen);
        if (n->screen->flags & SCREEN_FLAG_OPAQUE) break;
    }
    return drawn;
}

void InterfaceControllerClass::Render()
{
    if (gfx::Device* device = HB_UI::InterfaceDevice())
        device->SetClipRect(gfx::FrameRect{0, 0, device->Width(), device->Height()});
    const std::vector<GameWindowClass*> drawn = DrawnScreens();
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) (*it)->Render();
}

HB_Util::Rect InterfaceControllerClass::UncoveredPart(int width, int height) const
{
    HB_Util::Rect r{0, 0, width, height};
    if (visible != 1) return r;
    for (const GameWindowClass* screen : DrawnScreens())
    {
        HB_Util::Rect c;
        if (!screen->OpaqueCover(c)) continue;
        // A cover across the whole width (height) cuts rows (columns) off an end.
        if (c.left <= r.left && c.right >= r.right)
        {
            if (c.top <= r.top && c.bottom > r.top) r.top = std::min(c.bottom, r.bottom);
            if (c.bottom >= r.bottom && c.top < r.bottom) r.bottom = std::max(c.top, r.top);
        }
        if (c.top <= r.top && c.bottom >= r.bottom)
        {
            if (c.left <= r.left && c.right > r.left) r.left = std::min(c.right, r.right);
            if (c.right >= r.right && c.left < r.right) r.right = std::max(c.left, r.left);
        }
    }
    return r;
}
