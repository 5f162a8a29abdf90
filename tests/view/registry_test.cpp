/*
 * Exercises the priority-ordered lists that Updateable and Renderable objects join when
 * constructed and leave when destroyed. Tickers and Drawers append to one shared log as they are
 * run, and tests compare that log, or the linked list itself, with the expected order. Since the
 * log is global, tests that read it clear it first.
 */
#include "view/registry.h"
#include "view/render_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> calls;

struct Ticker final : Updateable
{
    Ticker(int p, const char* n) : Updateable(p, n) {}
    void Update(float) override
    {
        calls.push_back(std::string(name) + "@" + std::to_string(CurrentUpdatePhase));
    }
};

struct Drawer : Renderable
{
    Drawer(int p, const char* n) : Renderable(p, n) {}
    void Render() override { calls.emplace_back(name); }
    std::int32_t GetDrawnCount() override { return 0; }
};

// Walks the links without running anything, so it also lists disabled entries and leaves the log
// alone.
std::vector<std::string> UpdateOrder()
{
    std::vector<std::string> names;
    for (Updateable* u = FirstUpdateable(); u; u = u->next) names.emplace_back(u->name);
    return names;
}

TEST(Registry, OrderPhasesAndFlags)
{
    calls.clear();
    {
        // Equal to the head: behind it, in creation order.
        Ticker h(3, "h3"), i(3, "i3");
        EXPECT_EQ(UpdateOrder(), (std::vector<std::string>{"h3", "i3"}));
    }
    {
        Ticker a(5, "a5"), b(1, "b1"), c(5, "c5");
        EXPECT_EQ(UpdateOrder(), (std::vector<std::string>{"b1", "a5", "c5"}));
        // Phase 0 runs just the entries that ask for it through phase0, while phase 1 needs no
        // such flag. A cleared enabled flag stops an entry in either phase, as the last pass shows
        // for c5.
        c.phase0 = 1;
        UpdateAll(0.067f, 0);
        EXPECT_EQ(calls, (std::vector<std::string>{"c5@0"}));
        calls.clear();
        a.enabled = 0;
        UpdateAll(0.067f, 1);
        EXPECT_EQ(calls, (std::vector<std::string>{"b1@1", "c5@1"}));
        c.enabled = 0;
        calls.clear();
        UpdateAll(0.067f, 0);
        EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ(FirstUpdateable(), nullptr);  // all left on destruction
}

TEST(Registry, RemovingHeadAndMiddle)
{
    auto a = std::make_unique<Ticker>(1, "a");
    auto b = std::make_unique<Ticker>(2, "b");
    auto c = std::make_unique<Ticker>(3, "c");
    a.reset();
    EXPECT_EQ(UpdateOrder(), (std::vector<std::string>{"b", "c"}));
    // The new head must not keep a link back to the destroyed one.
    EXPECT_EQ(FirstUpdateable()->previous, nullptr);
    // Priority 0 goes in front of b, which puts b in the middle for the next removal.
    auto d = std::make_unique<Ticker>(0, "d");
    b.reset();
    EXPECT_EQ(UpdateOrder(), (std::vector<std::string>{"d", "c"}));
    c.reset();
    d.reset();
    EXPECT_EQ(FirstUpdateable(), nullptr);
}

TEST(Registry, AnObjectAddedBehindTheCurrentOneRunsInTheSamePass)
{
    struct Spawner : Updateable
    {
        Spawner() : Updateable(0, "spawner") {}
        void Update(float) override
        {
            // The child's priority 1 places it behind the spawner's 0. For it to run in this pass,
            // the walk has to read the next link after Update returns, not before.
            if (!child) child = std::make_unique<Ticker>(1, "child");
        }
        std::unique_ptr<Ticker> child;
    } spawner;
    calls.clear();
    UpdateAll(0.05f, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"child@1"}));
}

TEST(Registry, RenderPassesSplitAtZeroAndReprioritise)
{
    calls.clear();
    Drawer sky(-1000, "sky"), land(-900, "land"), proj(0, "proj"), stack(10000, "stack"),
        cursor(10001, "cursor");
    Drawer arrows(-200, "arrows");
    // Negative priorities belong to the pass before the world; zero and above wait for the one
    // after, so proj, stack and cursor are absent here.
    RenderPassBeforeWorld();
    EXPECT_EQ(calls, (std::vector<std::string>{"sky", "land", "arrows"}));
    calls.clear();
    arrows.SetPriority(0);  // behind every entry of priority 0
    land.visible = 2;       // only exactly 1 is visible
    RenderPassBeforeWorld();
    RenderPassAfterWorld();
    EXPECT_EQ(calls, (std::vector<std::string>{"sky", "proj", "arrows", "stack", "cursor"}));
}

TEST(Registry, NamesAreCutTo29Characters)
{
    Ticker t(0, "0123456789012345678901234567890123456789");
    // The 40-character name keeps its first 29 characters and still ends in a terminator; a null
    // name becomes an empty string.
    EXPECT_EQ(std::string(t.name), "01234567890123456789012345678");
    Drawer d(0, nullptr);
    EXPECT_EQ(std::string(d.name), "");
}

}  // namespace
