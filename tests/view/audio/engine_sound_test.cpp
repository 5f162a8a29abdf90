// The engine sound's rules as the view applies them: how far an engine carries and
// what is asked of the sound player tick by tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "view/engine_sound.h"

namespace
{
TEST(EngineSound, CarriesLessFarTheMoreVehiclesTheBattleHas)
{
    EXPECT_EQ(engine_sound_limit(1), 200);
    EXPECT_EQ(engine_sound_limit(2), 133);
    EXPECT_EQ(engine_sound_limit(3), 100);
    EXPECT_EQ(engine_sound_limit(-5), 400);
}

// Records what the engine sound asks of the player; slots finish when told.
struct RecordingPlayer
{
    std::vector<std::string> calls;
    std::vector<std::int32_t> playing;
    std::int32_t next = 5;

    bool IsSoundPlaying(std::int32_t slot) const
    {
        for (std::int32_t p : playing)
            if (p == slot) return true;
        return false;
    }
    std::int32_t PlaySound(std::int32_t number, float, float, float, bool loop, bool steal)
    {
        calls.push_back("play " + std::to_string(number) + (loop && steal ? "" : " once"));
        playing.push_back(next);
        return next++;
    }
    int UpdateSound(std::int32_t slot, float, float, float, bool keep)
    {
        calls.push_back("update " + std::to_string(slot) + (keep ? "" : " let end"));
        return 0;
    }
    int StopSound(std::int32_t slot)
    {
        calls.push_back("stop " + std::to_string(slot));
        std::erase(playing, slot);
        return 0;
    }
};

TEST(EngineSound, StartsFollowsSwapsRestartsAndStops)
{
    RecordingPlayer player;
    std::int32_t slot = 30, id = 0;
    const world_point at{1.0f, 2.0f, 3.0f};
    const auto step = [&](bool audible, std::int32_t wanted, const char* expected)
    {
        player.calls.clear();
        keep_engine_sound(player, slot, id, audible, wanted, at);
        std::string got;
        for (const std::string& c : player.calls) got += (got.empty() ? "" : ", ") + c;
        EXPECT_EQ(got, expected) << audible << " " << wanted;
    };
    step(false, 605, "");  // out of hearing with nothing playing: nothing
    EXPECT_EQ(slot, 30);
    step(true, 605, "play 605");  // idle: started looping
    EXPECT_EQ(slot, 5);
    EXPECT_EQ(id, 605);
    step(true, 605, "update 5");          // still playing: follows the unit
    step(true, 604, "stop 5, play 604");  // moving now: swapped
    EXPECT_EQ(slot, 6);
    player.playing.clear();       // the sound ended by itself
    step(true, 604, "play 604");  // started again
    step(false, 604, "stop 7");   // out of hearing (or knocked out)
    EXPECT_EQ(slot, 30);
    EXPECT_EQ(id, 0);
    step(true, 605, "play 605");
    player.playing.clear();
    step(true, 604, "play 604");  // a slot that finished is not stopped: it may hold another sound now
    player.playing.clear();
    step(false, 604, "");  // nothing plays any more: the slot is kept as it is
    EXPECT_EQ(id, 604);
}
}  // namespace
