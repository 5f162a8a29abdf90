// The HUD's layout and state tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "battle_ui/in_game_screen.h"
#include "scenario/data_bases.h"
#include "support/guards.h"
#include "util/options.h"

namespace
{

TEST(Hud, LayoutOfPanelsAndSlots)
{
    EXPECT_EQ(InGameScreen::PanelX(0), 15);
    EXPECT_EQ(InGameScreen::PanelX(19), 965);
    std::int32_t x, y;
    InGameScreen::SlotOrigin(5, x, y);
    EXPECT_EQ(x, 345);
    EXPECT_EQ(y, 625);
    InGameScreen::SlotOrigin(10, x, y);
    EXPECT_EQ(x, 846);
    EXPECT_EQ(y, 589);
}

TEST(Hud, TextsOfRanksClockAndWeather)
{
    EXPECT_EQ(InGameScreen::RankAbbreviation(0, 3), "SSt.");
    EXPECT_EQ(InGameScreen::RankAbbreviation(1, 4), "Sfw.");
    EXPECT_EQ(InGameScreen::RankAbbreviation(1, 8), "");
    EXPECT_EQ(InGameScreen::RankAbbreviation(2, 0), "");
    struct Clock
    {
        std::int32_t ms;
        const char* minutes;
        const char* seconds;
    };
    for (Clock c : {Clock{3725000, "62", ":05"}, Clock{59999, "0", ":59"}, Clock{0, "0", ":00"}})
    {
        std::string m, s;
        InGameScreen::ClockTexts(c.ms, m, s);
        EXPECT_EQ(m, c.minutes) << c.ms;
        EXPECT_EQ(s, c.seconds) << c.ms;
    }
    EXPECT_EQ(InGameScreen::WeatherText(2), "Light Fog");
    EXPECT_EQ(InGameScreen::WeatherText(5), "");
    EXPECT_EQ(InGameScreen::WeatherText(-1), "");
}

// From the HUD's START to the battle's first turn, a turn waiting for its
// cover is the battle starting: the button and the clock say how far.
TEST(Hud, TheBattleStartingShowsHowFarItsWaitHasCome)
{
    struct Case
    {
        bool deployment, given, battle;
        std::int32_t gameMs;
        int wait, shown;
    };
    for (const Case& c : {Case{true, true, false, 0, 40, 40},     // START given, its frame held
                          Case{true, false, false, 0, 40, -1},    // a placement's wait, before START
                          Case{false, false, true, 0, 0, 0},      // the battle phase, no turn run yet
                          Case{false, false, true, 67, 40, -1},   // the clock runs: a wait of the battle's
                          Case{true, true, false, 0, -1, -1},     // nothing to wait for
                          Case{false, false, true, 0, 120, 99}})  // never 100 before the turn runs
        EXPECT_EQ(InGameScreen::StartingWaitPercent(c.deployment, c.given, c.battle, c.gameMs, c.wait),
                  c.shown)
            << c.deployment << c.given << c.battle << " " << c.gameMs << " " << c.wait;
}

// The starting box counts on from the fade-out's 20 towards 99 as the wait for
// the deployment goes on, at every game speed and frame length, and never
// shows 100 nor goes back: not after a wait far longer than planned, not with
// turn figures of 0 or absurd ones, not for an endless wait.
TEST(Hud, TheStartingBoxCountsFrom20To99AndNeverBack)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Engine
    {
        std::int64_t frameLength;
        std::int32_t msPerTurn;
    };
    for (const Engine e : {Engine{10, 67}, Engine{10, 50}, Engine{10, 100}, Engine{5, 67}, Engine{0, 67},
                           Engine{10, 0}, Engine{-3, -1}, Engine{std::int64_t{1} << 40, 67}})
    {
        SCOPED_TRACE(std::to_string(e.frameLength) + " turns of " + std::to_string(e.msPerTurn) + " ms");
        EXPECT_EQ(StartingWaitBoxPercent(0.0f, e.frameLength, e.msPerTurn), kStartingFadeOutPercent);
        EXPECT_EQ(StartingWaitBoxPercent(-1.0f, e.frameLength, e.msPerTurn), kStartingFadeOutPercent);
        int last = kStartingFadeOutPercent;
        bool moved = false;
        for (float t : {0.05f, 0.3f, 0.6f, 1.0f, 1.34f, 2.0f, 10.0f, 3600.0f, 1e7f, 1e9f, 3e38f, inf})
        {
            const int p = StartingWaitBoxPercent(t, e.frameLength, e.msPerTurn);
            EXPECT_GE(p, last) << t << " s";
            EXPECT_LE(p, 99) << t << " s";
            moved = moved || p > kStartingFadeOutPercent;
            last = p;
        }
        EXPECT_TRUE(moved);
        EXPECT_EQ(last, 99);
    }
    // Two frames of ten turns of 67 ms: half way, 20 + 40.
    EXPECT_NEAR(StartingWaitBoxPercent(0.67f, 10, 67), 60, 1);
    EXPECT_EQ(StartingWaitBoxPercent(1.34f, 10, 67), 99);
    EXPECT_EQ(StartingBattleText(StartingWaitBoxPercent(1e9f, 10, 67)), "Starting the battle: 99%");
}

// The icon is named by the icon number of the group's row (its eighth column), not by the row's place.
TEST(Hud, GroupIconsAreNamedByTheIconNumberOfTheGroupsRow)
{
    // A table of the test's own; the program's (if any) comes back at the end.
    auto saved = std::make_shared<std::unique_ptr<group_table>>(std::move(Group_data_base));
    Group_data_base = std::make_unique<group_table>();
    hbtest::OnExit tables([saved] { Group_data_base = std::move(*saved); });
    Group_data_base->count = 3;
    Group_data_base->rows[0].word[group_row::kPoints + 3] = 7;
    Group_data_base->rows[2].word[group_row::kPoints + 3] = 12;
    EXPECT_EQ(InGameScreen::GroupIconBase(0, 0), "USGroupIcons\\7");
    EXPECT_EQ(InGameScreen::GroupIconBase(1, 2), "GEGroupIcons\\12");
    EXPECT_EQ(InGameScreen::GroupIconBase(0, 3), "") << "past the table";
    EXPECT_EQ(InGameScreen::GroupIconBase(2, 0), "") << "a side without icons";
}

TEST(Hud, StateTables)
{
    // Order symbol by the group's order kind: smoke 6, both fire kinds 5.
    const int symbols[9] = {0, 1, 2, 3, 4, 6, 5, 5, 0};
    for (int kind = -1; kind <= 7; ++kind)
        EXPECT_EQ(InGameScreen::OrderSymbolState(kind), symbols[kind + 1]) << kind;
    EXPECT_EQ(InGameScreen::StrengthLightState(10, 10), 1);
    EXPECT_EQ(InGameScreen::StrengthLightState(4, 10), 2);
    EXPECT_EQ(InGameScreen::StrengthLightState(0, 10), 3);
    EXPECT_EQ(InGameScreen::StateLightState(5, 10, 2, 0), 4);
    EXPECT_EQ(InGameScreen::StateLightState(5, 10, 9, 0), 3);
    EXPECT_EQ(InGameScreen::StateLightState(0, 10, 0, 2), 5);
    EXPECT_EQ(InGameScreen::StateLightState(0, 10, 0, 5), 6);
    // A killed man shows morale 8 and health 4.
    EXPECT_EQ(InGameScreen::MoraleState(4, 2), 8);
    EXPECT_EQ(InGameScreen::MoraleState(1, 0), 1);
    EXPECT_EQ(InGameScreen::MoraleState(1, 7), 0);
    EXPECT_EQ(InGameScreen::HealthState(4), 4);
    EXPECT_EQ(InGameScreen::HealthState(0), 0);
}

}  // namespace

namespace
{
TEST(Hud, JumpMapPictureNameAndPointsOfTheBattlefield)
{
    const std::pair<const char*, const char*> names[] = {
        {"models\\world\\demo", "JumpMaps\\demo_jump.bmp"},
        {"maps/Hill 2.wld", "JumpMaps\\Hill 2_jump.bmp"},
        {"bridge", "JumpMaps\\bridge_jump.bmp"},
        {"models\\world\\", ""},
        {"", ""},
    };
    for (const auto& [path, file] : names) EXPECT_EQ(InGameScreen::JumpMapFile(path), file) << path;

    struct Point
    {
        float x, z, width, depth;
        bool ok;
        std::int32_t px, py;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Point points[] = {
        {0, 0, 450, 450, true, 839, 5},       {450, 225, 450, 450, true, 1019, 95},
        {100, 100, 450, 900, true, 879, 25},  // 39.99 and 19.99 truncate
        {10, 10, 0, 450, false, 0, 0},        {10, 10, 450, -1, false, 0, 0},
        {nan, 10, 450, 450, false, 0, 0},     {1.0e30f, 10, 450, 450, false, 0, 0},
        {10, 10, -450, 450, false, 0, 0},     {10, 1.0e30f, 450, 450, false, 0, 0},
        {10, 10, 450, 1.0e-30f, false, 0, 0},
    };
    for (const Point& p : points)
    {
        std::int32_t px = 0, py = 0;
        ASSERT_EQ(InGameScreen::JumpMapPoint(p.x, p.z, p.width, p.depth, px, py), p.ok)
            << p.x << "," << p.width;
        if (!p.ok) continue;
        EXPECT_EQ(px, p.px) << p.x;
        EXPECT_EQ(py, p.py) << p.z;
    }
}

TEST(Hud, TheMouseIsOverTheBandAndTheShownJumpMapWithTheirEdges)
{
    HB_Util::RefPtr<AIOptionsC> saved = current_options;
    hbtest::OnExit restore{[&saved] { current_options = saved; }};
    current_options = new AIOptionsC();
    const InGameScreen& screen = TheInGameScreen();
    struct Case
    {
        int x, y;
        bool mapShown, over;
    };
    const Case cases[] = {{0, 553, false, true},     {1024, 768, false, true}, {512, 552, false, false},
                          {1025, 600, false, false}, {-1, 600, false, false},  {839, 5, true, true},
                          {1019, 185, true, true},   {839, 5, false, false},   {838, 100, true, false},
                          {900, 186, true, false}};
    for (const Case& c : cases)
    {
        current_options->show_overview_map = c.mapShown;
        EXPECT_EQ(screen.IsOverHud(c.x, c.y), c.over) << c.x << "," << c.y << " map " << c.mapShown;
    }
}

TEST(Hud, CameraMarkerTurnsWithTheYawAboutItsPivot)
{
    // yaw 45 degrees gives no turn; 135 degrees a quarter turn: (x, z) -> (-z, x).
    const float quarter = 3.14159265f / 4.0f;
    struct Case
    {
        float yaw;
        float corners[4][2];
    };
    const Case cases[] = {
        {quarter, {{84, 200}, {100, 200}, {84, 216}, {100, 216}}},
        {3 * quarter, {{100, 184}, {100, 200}, {84, 184}, {84, 200}}},
    };
    for (const Case& c : cases)
    {
        HB_UI::Vertex2D v[4];
        InGameScreen::CameraArrowCorners(100, 200, c.yaw, v);
        const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(v[i].x, c.corners[i][0], 1e-3f) << c.yaw << " corner " << i;
            EXPECT_NEAR(v[i].y, c.corners[i][1], 1e-3f) << c.yaw << " corner " << i;
            EXPECT_EQ(v[i].u, uv[i][0]);
            EXPECT_EQ(v[i].v, uv[i][1]);
            EXPECT_EQ(v[i].rhw, 2.0f);
            EXPECT_EQ(v[i].color, 0xFFFFFFFFu);
        }
    }
}
}  // namespace
