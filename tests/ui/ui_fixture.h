#pragma once
// A drawing device shared by the interface tests, a fresh working folder per
// test, and guards that put the interface's hooks back (device, quad
// recorder, sound player, input record, loader caches).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demodata/demo_models.h"
#include "platform/gfx/device.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "ui/draw2d.h"
#include "ui/gadgets/gadget.h"
#include "ui/game_window.h"
#include "ui/interface_controller.h"
#include "ui/screen_input.h"
#include "ui/texture.h"

namespace uitest
{

// A 24-bit picture of one colour per pixel (0x00RRGGBB words, top row first).
inline std::string Bmp(int w, int h, const std::vector<std::uint32_t>& pixels)
{
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t p : pixels)
    {
        rgb.push_back(static_cast<std::uint8_t>(p >> 16));
        rgb.push_back(static_cast<std::uint8_t>(p >> 8));
        rgb.push_back(static_cast<std::uint8_t>(p));
    }
    const auto bytes = demodata::Bmp24(w, h, rgb);
    return std::string(bytes.begin(), bytes.end());
}
inline std::string SolidBmp(int w, int h, std::uint32_t colour)
{
    return Bmp(w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, colour));
}

inline std::vector<std::string>& PlayedSounds()
{
    static std::vector<std::string> played;
    return played;
}
inline int RecordSound(const std::string& file)
{
    PlayedSounds().push_back(file);
    return 1;
}

class UiTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        device_ = gfx::Device::Create(gfx::DeviceOptions{}, &error).release();
        ASSERT_NE(device_, nullptr) << error;
    }
    static void TearDownTestSuite()
    {
        delete device_;
        device_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(device_, nullptr);
        device_->ResetStates();
        HB_Util::Texture::ResetLoader();
        PlayedSounds().clear();
    }
    void TearDown() override
    {
        HB_Util::Texture::ResetLoader();
        SetScreenInput(ScreenInputRecord{});
        SetSoftwareCursorHidden(false);
    }
    static gfx::Device& dev() { return *device_; }

    gfx::Image Frame()
    {
        gfx::Image img;
        EXPECT_TRUE(dev().ReadBack(img));
        return img;
    }

    inline static gfx::Device* device_ = nullptr;
    hbtest::TempWorkDir dir;
    hbtest::OnExit deviceGuard{[old = HB_UI::SetInterfaceDevice(device_)]
                               { HB_UI::SetInterfaceDevice(old); }};
    hbtest::OnExit soundGuard{[old = HB_UI::SetGadgetSoundPlayer(&RecordSound)]
                              { HB_UI::SetGadgetSoundPlayer(old); }};
};

// The mouse at (x, y) with the left button held or not.
inline ScreenInputRecord Mouse(int x, int y, bool left = false, bool right = false)
{
    ScreenInputRecord r;
    r.mouseX = x;
    r.mouseY = y;
    r.buttonDown[0] = left;
    r.buttonDown[1] = right;
    return r;
}

// A screen stack of the test's own, driven pass by pass as the main loop does.
class ScreenStackTest : public UiTest
{
protected:
    // One pass: the input record, input, update and drawing.
    void Tick(const ScreenInputRecord& in = {})
    {
        SetScreenInput(in);
        stack_.HandleInput(0.067f);
        stack_.Update(0.067f);
        stack_.Render();
    }
    // The screen pushed and past its fade-in.
    void Open(GameWindowClass& screen)
    {
        stack_.PushScreen(&screen, 0);
        for (int i = 0; i < 8; ++i) Tick();
    }
    // Press and release at (x, y), then one more pass, in which a screen
    // refreshes what the click changed.
    void Click(int x, int y)
    {
        Tick(Mouse(x, y));
        Tick(Mouse(x, y, true));
        Tick(Mouse(x, y));
        Tick(Mouse(x, y));
    }

    InterfaceControllerClass stack_;
};

// Records the 2D quads drawn while it lives.
class QuadLog
{
public:
    QuadLog()
    {
        old_ = HB_UI::SetQuadRecorder([this](const HB_UI::RecordedQuad& q) { quads.push_back(q); });
    }
    ~QuadLog() { HB_UI::SetQuadRecorder(std::move(old_)); }
    std::vector<HB_UI::RecordedQuad> quads;

private:
    HB_UI::QuadRecorder old_;
};

}  // namespace uitest
