// Every screen and pop-up of the program with the demo data set, as the
// gallery walks them: the boxes of the texts each one draws never overlap,
// never run past the screen, and a text that starts in one of the screen's
// panels ends in it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "demodata/generate.h"
#include "gallery/screen_tour.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "ui/font.h"
#include "ui/interface_controller.h"

namespace
{

struct Box
{
    float left, top, right, bottom;
};

bool Overlap(const HB_Util::DrawnText& a, const HB_Util::DrawnText& b)
{
    // Boxes that only touch do not overlap; half a pixel is rounding.
    const float e = 0.5f;
    return a.left + e < b.right && b.left + e < a.right && a.top + e < b.bottom && b.top + e < a.bottom;
}

std::string Describe(const HB_Util::DrawnText& t)
{
    return "\"" + t.text + "\" (" + t.font + ") at " + std::to_string(static_cast<int>(t.left)) + "," +
           std::to_string(static_cast<int>(t.top)) + "-" + std::to_string(static_cast<int>(t.right)) + "," +
           std::to_string(static_cast<int>(t.bottom));
}

// The panels that hold texts, by stop, as the screens' layouts give them: a
// text whose top left lies in one must end in it too.
const std::map<std::string, std::vector<Box>>& Panels()
{
    static const std::map<std::string, std::vector<Box>> panels = {
        {"scenario_selection", {{542, 121, 906, 454}}},
        {"scenario_selection_operations", {{542, 121, 906, 454}}},
        {"map_screen", {{222, 611, 954, 729}}},
        {"message_box", {{410, 329, 614, 405}}},
        {"message_box_cancel", {{410, 329, 614, 405}}},
        {"host_lobby", {{179, 104, 813, 146}, {342, 250, 683, 525}}},
        {"join_lobby", {{179, 104, 813, 146}, {342, 250, 683, 525}}},
        {"task_force", {{138, 141, 428, 473}, {607, 141, 896, 473}, {256, 603, 461, 710}}},
        {"battle_briefing", {{269, 297, 756, 465}}},
        {"debriefing", {{166, 414, 865, 584}}},
        {"save_popup", {{369, 381, 658, 404}}},
        {"soldier_records", {{191, 626, 396, 733}}},
        {"editor", {{67, 98, 292, 218}, {67, 257, 292, 427}, {67, 492, 292, 664}}},
        {"editor_scenario",
         {{67, 98, 292, 218}, {67, 257, 292, 427}, {67, 492, 292, 664}, {606, 615, 927, 717}}},
        {"editor_briefing", {{290, 190, 775, 358}, {290, 422, 775, 590}}},
    };
    return panels;
}

class TextLayout : public ::testing::Test
{
protected:
    hbtest::TempWorkDir dir_;
    hbtest::EnvironmentGuard settings_{"HALBRINTH_SETTINGS", (dir_.Path() / "install.ini").string()};
    hbtest::MessageBoxSinkGuard box_{[](std::string_view, std::string_view) {}};
    hbtest::DebugSinkGuard debug_{[](std::string_view) {}};
};

TEST_F(TextLayout, NoTextOfAnyScreenOverlapsAnotherOrLeavesTheScreenOrItsPanel)
{
    ASSERT_TRUE(demotest::Generate(dir_.Path()));
    // Each stop's top screen drawn alone: a pop-up covers the screen below it,
    // and every screen is the top one at a stop of its own.
    std::map<std::string, std::vector<HB_Util::DrawnText>> seen;
    struct ObserverGuard
    {
        ~ObserverGuard() { HB_Util::SetTextObserver(nullptr); }
    } guard;
    gallery::TourCallbacks callbacks;
    callbacks.battleTicks = 5;
    callbacks.atStop = [&](const std::string& stop)
    {
        std::vector<HB_Util::DrawnText>& texts = seen[stop];
        texts.clear();
        HB_Util::SetTextObserver(
            [&](const HB_Util::DrawnText& t)
            {
                // The text cursor belongs to its field's text; blanks draw nothing.
                if (t.text != "|" && t.right > t.left) texts.push_back(t);
            });
        if (InterfaceControllerClass* stack = InterfaceControllerClass::Current())
            if (GameWindowClass* top = stack->TopScreen()) top->Render();
        HB_Util::SetTextObserver(nullptr);
    };
    std::string error;
    ASSERT_TRUE(gallery::RunScreenTour(callbacks, error)) << error;

    for (const std::string& stop : gallery::TourStops())
    {
        ASSERT_TRUE(seen.count(stop)) << stop << " was not drawn";
        const std::vector<HB_Util::DrawnText>& texts = seen[stop];
        for (std::size_t i = 0; i < texts.size(); ++i)
        {
            const HB_Util::DrawnText& t = texts[i];
            EXPECT_TRUE(t.left >= 0 && t.top >= 0 && t.right <= 1024 && t.bottom <= 768)
                << stop << ": past the screen: " << Describe(t);
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(Overlap(t, texts[j]))
                    << stop << ": " << Describe(t) << " overlaps " << Describe(texts[j]);
            auto panels = Panels().find(stop);
            if (panels == Panels().end()) continue;
            for (const Box& p : panels->second)
            {
                if (t.left >= p.left && t.left < p.right && t.top >= p.top && t.top < p.bottom)
                {
                    EXPECT_TRUE(t.right <= p.right + 0.5f && t.bottom <= p.bottom + 0.5f)
                        << stop << ": out of its panel " << p.left << "," << p.top << "-" << p.right << ","
                        << p.bottom << ": " << Describe(t);
                }
            }
        }
    }
    // The screens with texts of their own drew some.
    for (const char* stop : {"main_menu", "scenario_selection", "task_force", "battle", "debriefing",
                             "soldier_records", "editor", "message_box", "host_lobby"})
        EXPECT_FALSE(seen[stop].empty()) << stop;
}

}  // namespace
