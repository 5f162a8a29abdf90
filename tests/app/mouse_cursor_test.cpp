// The software cursor: the demo cursor picture, placed at the screens' mouse
// position each tick and drawn unless the screens hide it.
#include <gtest/gtest.h>

#include "app/input_controller.h"
#include "demodata/interface_art.h"
#include "platform/sys/window/window.h"
#include "support/test_env.h"
#include "ui/screen_input.h"
#include "view/texture_manager.h"

namespace
{

class MouseCursorTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(demodata::WriteDemoInterface(dir_.Path())); }
    void TearDown() override
    {
        // The input record and the hidden flag are shared by the whole process, so both are reset
        // for the next test.
        SetScreenInput(ScreenInputRecord{});
        SetSoftwareCursorHidden(false);
    }
    hbtest::TempWorkDir dir_;
    TextureManager textures_;  // headless: the picture is read, no textures made
};

TEST_F(MouseCursorTest, FollowsTheMouseIn22By44AndHidesWithTheScreens)
{
    SetSoftwareCursorHidden(false);
    MouseCursorClass cursor(&textures_);
    ASSERT_TRUE(cursor.Bitmap().IsLoaded());
    // The picture is 32 wide, yet the rectangle checked below is 22 by 44: the drawn size does not
    // follow the image size.
    EXPECT_EQ(cursor.Bitmap().ImageWidth(), 32.0f);
    cursor.Render();
    EXPECT_EQ(cursor.GetDrawnCount(), 0) << "hidden until a screen shows it";
    ScreenInputRecord in;
    in.mouseX = 100;
    in.mouseY = 200;
    SetScreenInput(in);
    // The tick carries the mouse position from the screen input record into the cursor's
    // rectangle.
    cursor.Tick();
    const ScreenRect& r = cursor.Bitmap().ScreenRectangle();
    EXPECT_EQ(r.x, 100.0f);
    EXPECT_EQ(r.y, 200.0f);
    EXPECT_EQ(r.width, 22.0f);
    EXPECT_EQ(r.height, 44.0f);

    // The same call before the cursor was constructed did not make it draw; this one comes after
    // construction and a tick.
    SetSoftwareCursorHidden(false);
    cursor.Render();
    EXPECT_EQ(cursor.GetDrawnCount(), 1);
    SetSoftwareCursorHidden(true);
    cursor.Render();
    // The count falls from 1 back to 0, so it tells what the latest Render drew and is not a
    // running total.
    EXPECT_EQ(cursor.GetDrawnCount(), 0);
}

TEST_F(MouseCursorTest, HidesTheSystemPointerWhileItLives)
{
    ASSERT_TRUE(sys::SystemCursorShown());
    {
        MouseCursorClass cursor(&textures_);
        EXPECT_FALSE(sys::SystemCursorShown());
        {
            // Even a cursor without textures takes part in hiding the pointer, and its end must
            // not bring the pointer back while the outer one lives.
            MouseCursorClass second;
            EXPECT_FALSE(sys::SystemCursorShown());
        }
        EXPECT_FALSE(sys::SystemCursorShown()) << "the first cursor still stands in for the pointer";
    }
    EXPECT_TRUE(sys::SystemCursorShown());
}

TEST_F(MouseCursorTest, WithoutTexturesNothingIsLoadedOrDrawn)
{
    // Without a texture manager, clearing the hidden flag is still not enough to draw anything.
    MouseCursorClass cursor;
    EXPECT_FALSE(cursor.Bitmap().IsLoaded());
    SetSoftwareCursorHidden(false);
    cursor.Render();
    EXPECT_EQ(cursor.GetDrawnCount(), 0);
}

}  // namespace
