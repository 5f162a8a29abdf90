#include <gtest/gtest.h>

#include "platform/kit/random.h"
#include "platform/sys/clock.h"
#include "support/guards.h"
#include "util/random.h"
#include "util/stopwatch.h"

namespace
{

TEST(Random, TheProgramsOwnSequence)
{
    HB_Util::srand(1);
    EXPECT_EQ(HB_Util::rand(), 41);
    EXPECT_EQ(HB_Util::rand(), 18467);
    EXPECT_EQ(HB_Util::rand(), 6334);
    EXPECT_EQ(HB_Util::rand(), 26500);

    // The whole state: saving and restoring it repeats the stream.
    const std::uint32_t state = HB_Util::GetRandState();
    const int a = HB_Util::rand(), b = HB_Util::rand();
    HB_Util::SetRandState(state);
    EXPECT_EQ(HB_Util::rand(), a);
    EXPECT_EQ(HB_Util::rand(), b);

    // Every result fits 15 bits; the presentation generator leaves the simulation's alone.
    HB_Util::srand(0xDEADBEEF);
    const std::uint32_t before = HB_Util::GetRandState();
    for (int i = 0; i < 1000; ++i)
    {
        const int r = HB_Util::PresentationRand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, HB_Util::kRandMax);
    }
    EXPECT_EQ(HB_Util::GetRandState(), before);
}

TEST(UtilityStartUp, SeedsFromTwoClockReadings)
{
    static std::uint32_t reading = 0;
    reading = 500;
    hbtest::MillisecondSourceGuard clock([] { return reading++; });
    hbtest::OnExit down([] { HB_Util::Shutdown(); });
    EXPECT_TRUE(HB_Util::Init());
    EXPECT_NE(HB_Util::GetRandomObject(), nullptr);
    EXPECT_EQ(std::string(HB_Util::GetRandomObject()->GetClass()->name), "Random");
    EXPECT_EQ(kit::RandomState(), 500u);  // the first reading seeded the kit's generator
    EXPECT_EQ(HB_Util::GetKitRandomSeed(), 500u);
    const int drawn = HB_Util::rand();
    HB_Util::srand(501);  // the second reading seeded rand
    EXPECT_EQ(HB_Util::rand(), drawn);
    EXPECT_TRUE(HB_Util::Shutdown());
    EXPECT_EQ(HB_Util::GetRandomObject(), nullptr);
    EXPECT_TRUE(HB_Util::Shutdown());
}

// Start-up reaches the seeding after about the same time on the performance timer
// every start: two starts at the same reading still seed differently.
TEST(UtilityStartUp, StartsAtTheSameTimerReadingSeedDifferently)
{
    const std::uint32_t first = HB_Util::StartSeed(250);
    const std::int64_t seeded = sys::EpochMilliseconds();  // the first seed's time or later
    for (int i = 0; i < 10000 && sys::EpochMilliseconds() <= seeded; ++i) sys::SleepMs(1);
    ASSERT_GT(sys::EpochMilliseconds(), seeded);
    EXPECT_NE(HB_Util::StartSeed(250), first);
}

std::int32_t fakeGameTime = 0;

TEST(GameClockStopwatch, FollowsTheGameClockWithUnsignedWrap)
{
    GameClockStopwatch none;
    EXPECT_EQ(none.Start(), 0);  // no engine: the clock reads 0
    EXPECT_EQ(none.Elapsed(), 0u);

    HB_Util::SetGameClockSource([] { return fakeGameTime; });
    hbtest::OnExit noClock([] { HB_Util::SetGameClockSource(nullptr); });
    fakeGameTime = 1000;
    GameClockStopwatch watch;
    EXPECT_EQ(watch.Start(), 1000);
    fakeGameTime = 1500;
    EXPECT_EQ(watch.Elapsed(), 500u);

    IntervalTimer atOnce(0);
    EXPECT_TRUE(atOnce.IsDue());
    IntervalTimer spotting(500);
    EXPECT_FALSE(spotting.IsDue());
    fakeGameTime = 1999;
    EXPECT_FALSE(spotting.IsDue());
    fakeGameTime = 2000;
    EXPECT_TRUE(spotting.IsDue());
    spotting.Restart(9300);
    EXPECT_FALSE(spotting.IsDue());

    // The clock set back below the start (a replay's reset): due at the next test.
    fakeGameTime = 0;
    EXPECT_EQ(spotting.Elapsed(), static_cast<std::uint32_t>(-2000));
    EXPECT_TRUE(spotting.IsDue());

    // Across the 32-bit wrap of the game clock.
    fakeGameTime = 0x7FFFFFF0;
    watch.Start();
    fakeGameTime = static_cast<std::int32_t>(0x80000010u);
    EXPECT_EQ(watch.Elapsed(), 0x20u);
}

}  // namespace
