// The HUD's layout and state tables.
#include <gtest/gtest.h>

#include "battle_ui/in_game_screen.h"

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
