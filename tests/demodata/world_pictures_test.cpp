// The pictures drawn from the demo worlds: every world has its jump map and
// editor map at the sizes the screens show them, and a world point lies on
// the jump map where the battle screen puts its markers and clicks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "battle_ui/in_game_screen.h"
#include "demodata/generate.h"
#include "demodata/world_pictures.h"
#include "platform/kit/image.h"
#include "scenario/battle_world.h"
#include "support/guards.h"
#include "support/test_env.h"

namespace
{

// Colour without its brightness: the maps' light and contours shift all three channels alike.
int ChromaDistance(const std::uint8_t* p, demodata::art::Rgb c)
{
    const int a = (p[0] - p[1]) - (c.r - c.g), b = (p[1] - p[2]) - (c.g - c.b);
    return std::abs(a) + std::abs(b);
}

class WorldPictures : public ::testing::Test
{
protected:
    hbtest::TempWorkDir dir_;
    hbtest::DebugSinkGuard debug_{[](std::string_view) {}};
    hbtest::MessageBoxSinkGuard box_{[](std::string_view, std::string_view) {}};
};

TEST_F(WorldPictures, EveryWorldHasItsMapsAndItsGroundLiesWhereTheScreenPutsIt)
{
    ASSERT_TRUE(demotest::Generate(dir_.Path()));
    const auto worlds = demodata::DemoWorldNames(dir_.Path());
    ASSERT_FALSE(worlds.empty());
    const std::vector<std::string> elements = demodata::WorldElementNames(dir_.Path());
    int checked = 0;
    for (const std::string& name : worlds)
    {
        gfx::Image jump, editor;
        ASSERT_TRUE(kit::ReadImageFile(
            InGameScreen::JumpMapFile("models\\world\\" + name).insert(0, "menus\\"), jump))
            << name;
        EXPECT_EQ(jump.width, 180);
        EXPECT_EQ(jump.height, 180);
        ASSERT_TRUE(kit::ReadImageFile("menus\\Editor\\" + name + ".bmp", editor)) << name;
        EXPECT_EQ(editor.width, 533);
        EXPECT_EQ(editor.height, 533);

        // Each kind of ground the world has, at the centre of a cell of it, on the jump
        // map at the point the battle screen computes: it shows that ground's colour
        // rather than open ground's (where a jump-map pixel is no wider than a cell).
        ASSERT_TRUE(battle_load_level("models\\world\\" + name + ".wld")) << name;
        const int cellsX = battle_logic_width(), cellsZ = battle_logic_depth();
        const float width = static_cast<float>(cellsX) * 2.5f, depth = static_cast<float>(cellsZ) * 2.5f;
        if (width / 180.0f <= 2.5f)
        {
            const demodata::art::Rgb open = demodata::WorldMapColour("open ground", 0);
            std::vector<bool> seen(256, false);
            for (int r = 1; r + 1 < cellsZ; ++r)
                for (int c = 1; c + 1 < cellsX; ++c)
                {
                    const int type = battle_logic_type(c, r);
                    if (type <= 0 || seen[static_cast<std::size_t>(type)]) continue;
                    // A cell of a block of the same ground, so the pixel lies wholly on it.
                    bool block = true;
                    for (int dr = -1; dr <= 1; ++dr)
                        for (int dc = -1; dc <= 1; ++dc)
                            block = block && battle_logic_type(c + dc, r + dr) == type;
                    if (!block) continue;
                    seen[static_cast<std::size_t>(type)] = true;
                    const std::string element = type < static_cast<int>(elements.size())
                                                    ? elements[static_cast<std::size_t>(type)]
                                                    : "";
                    const demodata::art::Rgb own = demodata::WorldMapColour(element, type);
                    if (std::abs(own.r - own.g - open.r + open.g) +
                            std::abs(own.g - own.b - open.g + open.b) <
                        30)
                        continue;  // a ground that looks like open ground proves nothing
                    std::int32_t px = 0, py = 0;
                    ASSERT_TRUE(InGameScreen::JumpMapPoint((static_cast<float>(c) + 0.5f) * 2.5f,
                                                           (static_cast<float>(r) + 0.5f) * 2.5f, width,
                                                           depth, px, py));
                    const std::uint8_t* p = jump.Pixel(px - 839, py - 5);
                    EXPECT_LT(ChromaDistance(p, own), ChromaDistance(p, open))
                        << name << ": " << element << " at cell " << c << "," << r;
                    ++checked;
                }
        }
        battle_unload_level();
        battle_shutdown_headless_world();
    }
    EXPECT_GT(checked, 0) << "some ground other than open ground was found";
}

}  // namespace
