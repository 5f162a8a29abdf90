// Every screen and pop-up of the program with the demo data set, as the
// gallery walks them: the boxes of the texts each one draws never overlap,
// never run past the screen, and a text that starts in one of the screen's
// panels ends in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "battle_ui/in_game_screen.h"
#include "demodata/art_canvas.h"
#include "demodata/demo_fonts.h"
#include "demodata/generate.h"
#include "demodata/interface_art.h"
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
        {"host_lobby", {{179, 104, 813, 146}, {342, 250, 683, 525}, {179, 578, 813, 620}}},
        {"join_lobby", {{179, 104, 813, 146}, {342, 250, 683, 525}}},
        {"task_force", {{138, 141, 428, 473}, {607, 141, 896, 473}, {256, 603, 461, 710}}},
        {"battle_briefing", {{269, 297, 756, 465}}},
        {"debriefing", {{166, 414, 865, 584}}},
        {"save_popup", {{369, 381, 658, 404}}},
        // The particulars; the name column up to the medals; the seven bars.
        {"soldier_records",
         {{191, 626, 396, 733},
          {320, 262, 435, 470},
          {544, 262, 572, 470},
          {573, 262, 601, 470},
          {602, 262, 630, 470},
          {631, 262, 659, 470},
          {660, 262, 688, 470},
          {689, 262, 717, 470},
          {718, 262, 746, 470}}},
        {"editor", {{67, 98, 292, 218}, {67, 257, 292, 427}, {67, 492, 292, 664}}},
        {"editor_scenario",
         {{67, 98, 292, 218}, {67, 257, 292, 427}, {67, 492, 292, 664}, {606, 615, 927, 717}}},
        {"editor_briefing", {{290, 190, 775, 358}, {290, 422, 775, 590}}},
    };
    return panels;
}

// Single-line fields the screens write into, as the gadgets' rectangles: a
// text in one sits in the middle of the paper the background draws there,
// neither high nor low, and clear of its edges.
const std::map<std::string, std::vector<Box>>& Fields()
{
    static const std::map<std::string, std::vector<Box>> fields = {
        {"options", {{236, 183, 302, 210}, {696, 566, 762, 593}, {698, 649, 764, 676}}},
        {"multiplayer", {{345, 413, 670, 465}, {345, 616, 670, 668}}},
        {"scenario_selection", {{330, 696, 360, 716}}},
        {"task_force", {{700, 598, 840, 622}}},
        {"editor", {{205, 442, 295, 461}, {205, 677, 295, 696}, {180, 723, 250, 741}}},
    };
    return fields;
}

// The pictures each stop's top screen shows with words of their own: the
// background, and pictures laid over it at their top left.
struct Placed
{
    std::string picture;
    int x = 0, y = 0;
};
const std::map<std::string, std::vector<Placed>>& Pictures()
{
    static const std::map<std::string, std::vector<Placed>> pictures = {
        {"main_menu", {{"menus\\MainMenu\\Main_Screen.bmp"}}},
        {"options", {{"menus\\Options\\OptionScreen.bmp"}}},
        {"scenario_selection", {{"menus\\GameScreen\\Scenario_Selection.bmp"}}},
        {"multiplayer", {{"menus\\Multiplayer\\Multiplayer_Screen.bmp"}}},
        {"host_lobby", {{"menus\\Multiplayer\\Multiplayer_Host.bmp"}}},
        {"join_lobby", {{"menus\\Multiplayer\\Multiplayer_Join.bmp"}}},
        {"basic_training", {{"menus\\BasicTraining\\Basic_Screen.bmp"}}},
        {"task_force", {{"menus\\TaskForce\\TaskForce_Screen.bmp"}}},
        {"debriefing",
         {{"menus\\Debriefing\\Debrief_screen.bmp"}, {"menus\\Debriefing\\To_Main_Screen.bmp", 876, 642}}},
        {"soldier_records", {{"menus\\SoldierDetail\\Soldier_Detail_Screen.bmp"}}},
        {"editor", {{"menus\\Editor\\Editor_Screen.bmp"}}},
        {"battle", {{"menus\\InGame\\InGameScreen.bmp", 0, 553}}},
        {"battle_surrendering", {{"menus\\InGame\\InGameScreen.bmp", 0, 553}}},
    };
    return pictures;
}

// The stop's background picture as the screen shows it.
demodata::art::Canvas Background(const std::string& stop)
{
    const std::string& path = Pictures().at(stop).front().picture;
    for (const demodata::InterfacePicture& picture : demodata::DemoInterfacePictures())
    {
        if (picture.path != path) continue;
        demodata::art::Canvas canvas(picture.width, picture.height);
        picture.draw(canvas);
        return canvas;
    }
    return demodata::art::Canvas(1, 1);
}

// The light paper of a field around (x, y): the pixels as bright as the paper
// reach out from there to its darker rim.
Box PaperAround(const demodata::art::Canvas& c, int x, int y)
{
    auto paper = [&](int px, int py) { return c.Get(px, py).r >= 190; };
    if (!paper(x, y)) return {0, 0, 0, 0};
    int l = x, r = x, t = y, b = y;
    while (paper(l - 1, y)) --l;
    while (paper(r + 1, y)) ++r;
    while (paper(x, t - 1)) --t;
    while (paper(x, b + 1)) ++b;
    return {static_cast<float>(l), static_cast<float>(t), static_cast<float>(r + 1),
            static_cast<float>(b + 1)};
}

// The ink boxes of the words the stop's pictures carry, as the screen shows them.
std::vector<HB_Util::DrawnText> PictureWords(const std::string& stop)
{
    std::vector<HB_Util::DrawnText> words;
    auto placed = Pictures().find(stop);
    if (placed == Pictures().end()) return words;
    demodata::art::Typesetter& type = demodata::art::Typesetter::Get();
    for (const Placed& p : placed->second)
    {
        for (const demodata::InterfacePicture& picture : demodata::DemoInterfacePictures())
        {
            if (picture.path != p.picture) continue;
            demodata::art::Canvas canvas(picture.width, picture.height);
            auto previous = type.SetObserver(
                [&](const demodata::art::Rect& r, std::string_view text)
                {
                    HB_Util::DrawnText t;
                    t.text = std::string(text);
                    t.font = "picture";
                    t.left = static_cast<float>(r.left + p.x);
                    t.top = static_cast<float>(r.top + p.y);
                    t.right = static_cast<float>(r.right + p.x);
                    t.bottom = static_cast<float>(r.bottom + p.y);
                    words.push_back(t);
                });
            picture.draw(canvas);
            type.SetObserver(previous);
        }
    }
    return words;
}

// Words of a screen's picture that label a value the screen writes beside
// them, with the field the value is written in: the two share a baseline.
struct Label
{
    std::string stop, word;
    Box field;
};
const std::vector<Label>& Labels()
{
    static const std::vector<Label> labels = {
        {"task_force", "men:", {348, 585, 365, 600}},
        {"battle", "TIME", {110, 737, 236, 765}},
        {"battle", "SKY", {290, 737, 440, 765}},
    };
    return labels;
}

// How far the coloured marks of a soldier slot's morale and health lights
// reach from the slot's left edge, in pixels.
int SlotLightsReach()
{
    int reach = 0;
    for (const demodata::InterfacePicture& picture : demodata::DemoInterfacePictures())
    {
        const std::string& p = picture.path;
        const auto endsWith = [&](const std::string& tail)
        { return p.size() > tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0; };
        if (p.rfind("menus\\Gizmos\\", 0) != 0 || !(endsWith("_M.bmp") || endsWith("_health.bmp"))) continue;
        demodata::art::Canvas canvas(picture.width, picture.height);
        picture.draw(canvas);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                const demodata::art::Rgb c = canvas.Get(x, y);
                if (std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 60)
                    reach = std::max(reach, x + 1);
            }
    }
    return reach;
}

// The baseline of a drawn text: its font's baseline at the scale its box was drawn at.
float Baseline(const HB_Util::DrawnText& t)
{
    for (const demodata::FontStyle& style : demodata::DemoFonts())
    {
        if (t.font != style.name) continue;
        const demodata::FontBoxes boxes = demodata::DemoFontBoxes(style);
        const float scale = (t.bottom - t.top) / static_cast<float>(boxes.height);
        return t.top + static_cast<float>(boxes.baseline) * scale;
    }
    return t.bottom;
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
    // The words the screens' pictures carry: apart from each other and from what
    // the screen writes over them.
    for (const auto& [stop, placed] : Pictures())
    {
        const std::vector<HB_Util::DrawnText> words = PictureWords(stop);
        EXPECT_FALSE(words.empty()) << stop;
        for (std::size_t i = 0; i < words.size(); ++i)
        {
            for (std::size_t j = i + 1; j < words.size(); ++j)
                EXPECT_FALSE(Overlap(words[i], words[j]))
                    << stop << ": " << Describe(words[i]) << " overlaps " << Describe(words[j]);
            for (const HB_Util::DrawnText& t : seen[stop])
                EXPECT_FALSE(Overlap(words[i], t))
                    << stop << ": " << Describe(t) << " lies on the picture's " << Describe(words[i]);
        }
    }
    // A label of the picture stands on the baseline of the value beside it.
    for (const Label& label : Labels())
    {
        const std::vector<HB_Util::DrawnText> words = PictureWords(label.stop);
        const auto word = std::find_if(words.begin(), words.end(),
                                       [&](const HB_Util::DrawnText& w) { return w.text == label.word; });
        ASSERT_NE(word, words.end()) << label.stop << ": no picture word " << label.word;
        bool found = false;
        for (const HB_Util::DrawnText& t : seen[label.stop])
        {
            const float midX = (t.left + t.right) * 0.5f, midY = (t.top + t.bottom) * 0.5f;
            if (!(midX >= label.field.left && midX < label.field.right && midY >= label.field.top &&
                  midY < label.field.bottom))
                continue;
            found = true;
            EXPECT_NEAR(word->bottom, Baseline(t), 1.0f)
                << label.stop << ": " << Describe(*word) << " is out of line with " << Describe(t);
        }
        EXPECT_TRUE(found) << label.stop << ": nothing written beside " << label.word;
    }
    // A soldier slot's name and weapon stand apart from the lights at its left edge.
    const int reach = SlotLightsReach();
    ASSERT_GT(reach, 0) << "no slot lights";
    for (int s = 0; s < InGameScreen::kSlots; ++s)
    {
        std::int32_t x, y;
        InGameScreen::SlotOrigin(s, x, y);
        for (const HB_Util::DrawnText& t : seen["battle"])
        {
            if (t.left < x || t.left >= x + 20 || t.top < y - 2 || t.top >= y + 34) continue;
            EXPECT_GE(t.left - static_cast<float>(x + reach), 3.0f)
                << Describe(t) << " touches the lights of the slot at " << x << "," << y;
        }
    }
    // A clock's minutes end where its ":ss" begins: the time reads as one word.
    for (const auto& [stop, texts] : seen)
        for (const HB_Util::DrawnText& t : texts)
        {
            if (t.text.size() != 3 || t.text[0] != ':') continue;
            const bool joined = std::any_of(texts.begin(), texts.end(),
                                            [&](const HB_Util::DrawnText& m)
                                            { return m.top == t.top && std::abs(m.right - t.left) <= 0.5f; });
            EXPECT_TRUE(joined) << stop << ": the minutes stand apart from " << Describe(t);
        }
    EXPECT_TRUE(std::any_of(seen["battle"].begin(), seen["battle"].end(),
                            [](const HB_Util::DrawnText& t)
                            { return t.text.size() == 3 && t.text[0] == ':'; }))
        << "the battle drew no clock";
    // A text in a one-line field has as much room above as below it on the
    // field's paper, and some room at its sides.
    for (const auto& [stop, fields] : Fields())
    {
        const demodata::art::Canvas background = Background(stop);
        for (const Box& f : fields)
            for (const HB_Util::DrawnText& t : seen[stop])
            {
                const float midX = (t.left + t.right) * 0.5f, midY = (t.top + t.bottom) * 0.5f;
                if (!(midX >= f.left && midX < f.right && midY >= f.top && midY < f.bottom)) continue;
                const Box p = PaperAround(background, static_cast<int>(midX), static_cast<int>(midY));
                const std::string where = stop + ": field " + std::to_string(static_cast<int>(p.left)) + "," +
                                          std::to_string(static_cast<int>(p.top)) + "-" +
                                          std::to_string(static_cast<int>(p.right)) + "," +
                                          std::to_string(static_cast<int>(p.bottom)) + ": " + Describe(t);
                EXPECT_NEAR(t.top - p.top, p.bottom - t.bottom, 3.0f) << "not in the middle of its " << where;
                EXPECT_TRUE(t.left >= p.left + 3 && t.right <= p.right - 3) << "at the edge of its " << where;
            }
    }
    // Each bar of a soldier's row shows its value as a number.
    {
        const std::vector<HB_Util::DrawnText>& records = seen["soldier_records"];
        for (int bar = 0; bar < 7; ++bar)
        {
            const float left = 544.0f + 29.0f * bar;
            EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                    [&](const HB_Util::DrawnText& t)
                                    {
                                        return t.left >= left && t.right <= left + 28 && t.top >= 262 &&
                                               t.bottom <= 470 && !t.text.empty() &&
                                               std::all_of(t.text.begin(), t.text.end(),
                                                           [](char ch) { return ch >= '0' && ch <= '9'; });
                                    }))
                << "the bar at " << left << " shows no number";
        }
    }
    // The buttons along the foot of the battle screen are labelled alike: no
    // word shrunk to a few pixels to fit its button.
    {
        float tallest = 0;
        std::vector<HB_Util::DrawnText> row;
        for (const HB_Util::DrawnText& w : PictureWords("battle"))
            if (w.top >= 734 && w.bottom <= 768 && w.text != "TIME" && w.text != "SKY")
            {
                row.push_back(w);
                tallest = std::max(tallest, w.bottom - w.top);
            }
        ASSERT_GE(row.size(), 4u);
        for (const HB_Util::DrawnText& w : row)
            EXPECT_GE(w.bottom - w.top, tallest * 0.8f)
                << Describe(w) << " is small beside the other buttons";
    }
    // The realism dial (163, 308)-(315, 452) shows its whole face: its figure
    // is written on the face, not in a box over the lower half.
    {
        bool found = false;
        for (const HB_Util::DrawnText& w : PictureWords("scenario_selection"))
        {
            if (w.text != "0%") continue;
            found = true;
            EXPECT_TRUE(w.left >= 163 && w.right <= 315 && w.top >= 380 && w.bottom <= 452) << Describe(w);
        }
        EXPECT_TRUE(found) << "the dial shows no percentage";
        const demodata::art::Canvas selection = Background("scenario_selection");
        int face = 0, all = 0;
        for (int y = 424; y < 452; ++y)
            for (int x = 163; x < 315; ++x, ++all)
                if (selection.Get(x, y).r >= 190) ++face;
        EXPECT_GT(face * 5, all) << "the lower part of the dial is covered";
    }
    // The screens with texts of their own drew some.
    for (const char* stop : {"main_menu", "scenario_selection", "task_force", "battle", "debriefing",
                             "soldier_records", "editor", "message_box", "host_lobby"})
        EXPECT_FALSE(seen[stop].empty()) << stop;
    // Paused, then surrendered: the surrender's text is drawn, and laid out
    // apart from everything else (checked with the other stops above).
    EXPECT_TRUE(std::any_of(seen["battle_surrendering"].begin(), seen["battle_surrendering"].end(),
                            [](const HB_Util::DrawnText& t) { return t.text == "SURRENDERING"; }))
        << "the surrender's text is missing";
}

}  // namespace
