/*
 * Checks how numbered effects, speech and ambient music reach the audio layer, and how a unit's
 * engine and close combat are heard through the battle's presentation records. The first fixture
 * replaces the global scenario, options, grid bounds and camera, and puts them back afterwards;
 * the second adds a headless environment with its own camera position. In the unit tests the
 * simulation only appends records, and PlayBattlePresentation turns them into calls on the player.
 * Nothing is audible: results are read from the scripted channels, whose playing flag the tests
 * must set themselves.
 */
#include <gtest/gtest.h>

#include <set>

#include "layer_fixture.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/presentation.h"
#include "util/grid_bounds.h"
#include "util/options.h"
#include "util/random.h"
#include "view/battle_view.h"
#include "view/camera.h"
#include "view/environment.h"
#include "view/sound_effects.h"
#include "view/unit_view.h"

namespace hbtest
{
namespace
{
constexpr float kPi = 3.14159265358979f;

// The layer on the scripted device, a running battle and the camera at (500, 20, 500) with yaw 0.
class SoundEffectsTest : public AudioLayerTest
{
protected:
    void SetUp() override
    {
        // Must come first: it fills the sound folder and installs the scripted device used below.
        AudioLayerTest::SetUp();
        for (const char* f : {"Snd007.wav", "12110.wav", "12111.wav", "12112.wav", "1125.wav"})
            dir.Write(std::string("data/Effects/") + f, "wav");
        dir.Write("data/MUSIC/amb_gunshotsnobirds(lower).wav", "wav");
        // The globals are saved before they are replaced below; the references also keep the old
        // objects alive until they are put back.
        previousScenario = current_scenario;
        previousOptions = current_options;
        oldBounds[0] = TerrainGridBounds.worldWidth;
        oldBounds[1] = TerrainGridBounds.worldDepth;
        // The guard is the last member of this class, so it is destroyed first, while the saved
        // values it reads and the audio layer still exist.
        restore.emplace(
            [this]
            {
                current_scenario = previousScenario;
                current_options = previousOptions;
                TerrainGridBounds.worldWidth = oldBounds[0];
                TerrainGridBounds.worldDepth = oldBounds[1];
                // The ambient test installs a query that refers to a local variable, so it must
                // not outlive that test.
                SoundEffectPlayer::SetBattleScreenQuery({});
                BattleCamera.SetPosition(0, 0, 0);
                BattleCamera.SetAngles(0, 0, 0);
            });
        battle = HB_Util::RefPtr<scenario>(new scenario);
        // Without a running battle the player refuses effects and speech, so each test starts with
        // one.
        battle->running = true;
        current_scenario = battle;
        current_options = HB_Util::RefPtr<AIOptionsC>(new AIOptionsC);
        TerrainGridBounds.worldWidth = TerrainGridBounds.worldDepth = 2000.0f;
        BattleCamera.SetPosition(500, 20, 500);
        BattleCamera.SetAngles(0, 0, 0);
    }

    SoundEffectPlayer player;
    HB_Util::RefPtr<scenario> battle, previousScenario;
    HB_Util::RefPtr<AIOptionsC> previousOptions;
    float oldBounds[2] = {};
    std::optional<OnExit> restore;
};

TEST_F(SoundEffectsTest, NumbersNameTheirFiles)
{
    // Numbers below 1000 are padded to three digits after "Snd", larger ones stand alone, and
    // anything outside 1..12205 gives an empty name. The name is built without looking at the
    // disk: 999 has one although the fixture writes no such file.
    const struct
    {
        std::int32_t number;
        const char* file;
    } cases[] = {{7, "Snd007.wav"},    {42, "Snd042.wav"},
                 {999, "Snd999.wav"},  {1000, "1000.wav"},
                 {12205, "12205.wav"}, {0, ""},
                 {12206, ""},          {-5, ""}};
    for (const auto& c : cases) EXPECT_EQ(SoundEffectPlayer::FileNameFor(c.number), c.file) << c.number;
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(player.PlaySound(0, 500, 0, 500, false), -1);
    EXPECT_EQ(player.PlaySound(12206, 500, 0, 500, false), -1);
    const SoundSlot slot = player.PlaySound(42, 500, 0, 500, false);
    ASSERT_GE(slot, 1);
    // The player asks for Snd042.wav and the folder holds Snd042.WAV, so the layer has to match
    // names regardless of case.
    EXPECT_EQ(Ch(slot).file, "Snd042.WAV");
}

TEST_F(SoundEffectsTest, DistanceIgnoresHeightAndFarOneShotsAreRefused)
{
    // The offsets are 600 and 10, so the root of 360100 is about 600.08, cut to 600; the 20 units
    // of height do not count.
    EXPECT_EQ(SoundEffectPlayer::DistanceFor(1100, 0, 510), 600);
    EXPECT_EQ(SoundEffectPlayer::DistanceFor(500, 320, 500), 0);
    // Without the cut, offsets of 0.5 and 0.9 would give about 1.03 and thus 1.
    EXPECT_EQ(SoundEffectPlayer::DistanceFor(499.5f, 0, 500.9f), 0);  // truncated per axis
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(player.PlaySound(42, 1100, 0, 510, false), kNoSoundSlot);
    // The same place that refuses a one-shot accepts a loop, since a loop can be moved closer
    // later. It starts at 600 * 12 = 7200 below full volume.
    const SoundSlot looping = player.PlaySound(42, 1100, 0, 510, true);
    ASSERT_GE(looping, 1);
    EXPECT_EQ(Ch(looping).volume, -7200);
    Ch(looping).playing = true;
    EXPECT_TRUE(player.IsSoundPlaying(looping));
    EXPECT_EQ(player.UpdateSound(looping, 600, 0, 500, true), 1);
    EXPECT_EQ(player.StopSound(looping), 0);
}

TEST_F(SoundEffectsTest, PanBySectorsOfTheView)
{
    // The direction from the sound to the camera; yaw 0.
    const struct
    {
        float x, z;
        int pan;
    } cases[] = {
        {500, 400, 0},      // ahead (heading of d is pi)
        {500, 600, 0},      // behind
        {400, 500, -1000},  // d heading pi/2: a = -pi/2 -> 3pi/2
        {600, 500, 1000},   // d heading 3pi/2: a = pi/2
        {400, 400, -500},   // d heading 3pi/4: a = 5pi/4 (s 10)
    };
    // The angle used is the yaw minus the heading of d, wrapped into one turn. For (400, 400) that
    // is 0 - 3pi/4, which wraps to 5pi/4 and pans half left.
    for (const auto& c : cases)
        EXPECT_EQ(SoundEffectPlayer::PanFor(c.x, 20, c.z), c.pan) << c.x << "," << c.z;
    // After a quarter turn the sound that was hard right lies ahead: pi/2 - 3pi/2 = -pi, the same
    // angle as (500, 400) at yaw 0.
    BattleCamera.SetAngles(kPi / 2, 0, 0);
    EXPECT_EQ(SoundEffectPlayer::PanFor(600, 20, 500), 0);
}

TEST_F(SoundEffectsTest, SpeechTakesItsVariantFromThePresentationGenerator)
{
    ASSERT_EQ(Open(), 1);
    // Taken before any speech is played, so a single draw from the simulation's generator would
    // show at the end.
    const std::uint32_t simulation = HB_Util::GetRandState();
    std::set<std::string> heard;
    // Three variants need enough draws to all turn up; with even odds, thirty miss one only about
    // once in 64,000 runs.
    for (int i = 0; i < 30; ++i)
    {
        const SoundSlot slot = player.PlaySpeech(13, 1, 500, 0, 500);
        ASSERT_GE(slot, 1);
        // With 24 channels, speech gets slots 1 to 23; slot 0 belongs to the music.
        ASSERT_LE(slot, 23);
        heard.insert(Ch(slot).file);
        player.StopSound(slot);
    }
    EXPECT_EQ(heard, (std::set<std::string>{"12110.wav", "12111.wav", "12112.wav"}));
    // The simulation's generator is untouched (a network game's two machines stay in step).
    EXPECT_EQ(HB_Util::GetRandState(), simulation);
    // This speech gives the same file on each of its draws, unlike the three variants above.
    for (int i = 0; i < 5; ++i)
    {
        const SoundSlot slot = player.PlaySpeech(35, 0, 500, 0, 500);
        ASSERT_GE(slot, 1);
        EXPECT_EQ(Ch(slot).file, "1125.wav");
        player.StopSound(slot);
    }
    EXPECT_EQ(player.PlaySpeech(3, 2, 500, 0, 500), -1);
    EXPECT_EQ(player.PlaySpeech(-1, 0, 500, 0, 500), -1);
    EXPECT_EQ(player.PlaySpeech(0, 0, 500, 0, 500), -1);  // row of no sound
    // SpeechSound takes a table row and a variant and returns the number without a range check, so
    // 15000 comes back here and is refused only when played.
    EXPECT_EQ(SoundEffectPlayer::SpeechSound(40, 2), 12011);
    EXPECT_EQ(SoundEffectPlayer::SpeechSound(74, 1), 15000);
    EXPECT_EQ(player.PlaySpeech(38, 1, 500, 0, 500), -1);  // row 74: 15000 is past the last number
}

TEST_F(SoundEffectsTest, NoBattleNeverHandsOutTheMusicSlot)
{
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(play_music("music0.wav"), 1);
    // The music already runs on slot 0, so a refused sound must return kNoSoundSlot, not 0, or its
    // caller would go on to control the music.
    battle->running = false;
    const SoundSlot slot = player.PlaySound(42, 500, 0, 500, true);
    EXPECT_EQ(slot, kNoSoundSlot);
    EXPECT_EQ(player.PlaySpeech(13, 1, 500, 0, 500), kNoSoundSlot);
    // Slot 0 and other numbers outside 1..29 are never touched or reported.
    Ch(0).playing = true;
    // The last argument false asks for the sound to end, which on an ordinary slot could set
    // stopAfter; here it must stay 0.
    EXPECT_EQ(player.UpdateSound(0, 500, 0, 500, false), 0);
    EXPECT_TRUE(Ch(0).playing);
    EXPECT_EQ(Ch(0).stopAfter, 0u);
    EXPECT_FALSE(player.IsSoundPlaying(0));
    for (SoundSlot s : {-1, 30, 31, 1000}) EXPECT_FALSE(player.IsSoundPlaying(s)) << s;
    EXPECT_EQ(player.StopSound(0), 0);
    EXPECT_TRUE(Ch(0).playing);
    EXPECT_EQ(is_music_playing(), 1);
}

TEST_F(SoundEffectsTest, AmbientByScreenAndChoiceAndStopAll)
{
    ASSERT_EQ(Open(), 1);
    bool battleScreen = true;
    // The query holds a reference, so changing battleScreen below switches the screen for the next
    // StartAmbient.
    SoundEffectPlayer::SetBattleScreenQuery([&] { return battleScreen; });
    current_options->ambient_track = 1;
    player.StartAmbient();
    EXPECT_EQ(Ch(0).file, "amb_gunshotsnobirds(lower).wav");
    EXPECT_EQ(is_music_playing(), 1);
    current_options->ambient_track = 0;
    player.StartAmbient();
    EXPECT_EQ(Ch(0).file, "Birds.WAV");
    current_options->ambient_track = 2;
    // The file name alone can't show that nothing started, as the channel may still hold the old
    // one; the play count can.
    int plays = Ch(0).plays;
    player.StartAmbient();
    EXPECT_EQ(Ch(0).plays, plays);
    EXPECT_EQ(is_music_playing(), 0);
    battleScreen = false;
    // Off the battle screen ambient_track no longer matters: it is still 2, yet the menu music
    // starts, governed by menu_music alone.
    player.StartAmbient();
    EXPECT_EQ(Ch(0).file, "music0.wav");
    EXPECT_EQ(is_music_playing(), 1);
    current_options->menu_music = false;
    plays = Ch(0).plays;
    player.StartAmbient();
    EXPECT_EQ(Ch(0).plays, plays);
    EXPECT_EQ(is_music_playing(), 0);

    current_options->menu_music = true;
    player.StartAmbient();
    const SoundSlot slot = player.PlaySound(42, 500, 0, 500, true);
    ASSERT_GE(slot, 1);
    // Both channels must be marked by hand, or the checks for silence after StopAll would pass
    // without it doing anything.
    Ch(0).playing = Ch(slot).playing = true;
    // Unlike stop_all_sounds in the layer, this also ends the music on slot 0.
    player.StopAll();
    EXPECT_FALSE(Ch(0).playing);
    EXPECT_EQ(is_music_playing(), 0);
    EXPECT_FALSE(Ch(slot).playing);
    EXPECT_FALSE(player.IsSoundPlaying(slot));
}

}  // namespace
}  // namespace hbtest

namespace hbtest
{
namespace
{
// The battle's own sounds through the environment's player: a vehicle's engine and close combat.
// The scripted device reports a sound playing only once the test says so.
class UnitSoundsTest : public SoundEffectsTest
{
protected:
    void SetUp() override
    {
        SoundEffectsTest::SetUp();
        for (const char* f : {"Snd604.wav", "Snd605.wav", "Snd801.wav"})
            dir.Write(std::string("data/Effects/") + f, "wav");
        ASSERT_TRUE(InitEnvironmentHeadless());
        // Declared in the most derived class, this guard runs before the others, so the
        // environment shuts down while the audio layer is still open.
        environment.emplace(
            []
            {
                SetEnvironmentCameraPosition(0, 0, 0);
                ShutdownEnvironmentSystem();
            });
        // The environment keeps a camera position apart from BattleCamera; both must be at the
        // same point for distances to agree.
        SetEnvironmentCameraPosition(500, 20, 500);
        ASSERT_EQ(Open(), 1);
    }
    // The slot last started with the file, marked playing; -1 when none was.
    int Started(const std::string& file)
    {
        // Skips the music on slot 0. Marking the match as playing makes the next engine tick
        // update it instead of starting it again.
        for (int c = 1; c < 24; ++c)
            if (Ch(c).file == file && Ch(c).plays > 0 && !Ch(c).playing)
            {
                Ch(c).playing = true;
                return c;
            }
        return -1;
    }
    std::optional<OnExit> environment;
};

TEST_F(UnitSoundsTest, AVehicleNearTheCameraRunsItsEngine)
{
    battle->vehicle_count = 1;  // heard within 400 / 2
    soldier tank;
    // The view finds the unit by its slot.
    tank.slot = 0;
    battle->soldier_count = 1;
    soldier* const previous = soldier_slots[0];
    soldier_slots[0] = &tank;
    // Declared after the tank, so the slot is put back before the tank is destroyed and never
    // points at a dead unit.
    OnExit unslot([previous] { soldier_slots[0] = previous; });
    battle_presentation().clear();
    OnExit untold([] { battle_presentation().clear(); });
    // The tank's tick tells the view, which plays the sound.
    const auto engine = [&tank]
    {
        // The tick only records the wish; the sound state changes when the presentation is played.
        tank.update_engine_sound();
        PlayBattlePresentation();
    };
    // Returns a copy, so it must be called again after each tick to see the new state.
    const auto heard = [] { return UnitViewStateOf(0); };
    tank.kind = SOLDIER_VEHICLE;
    tank.action = 1;
    // Offsets of 100 and 20 put the tank about 101 units away, inside the limit of 200.
    tank.position = {600.0f, 0.0f, 520.0f};
    engine();
    const int idle = Started("Snd605.wav");
    ASSERT_GE(idle, 1);
    EXPECT_EQ(heard().engine_sound_slot, idle);
    EXPECT_TRUE(Ch(idle).loop);
    engine();  // still playing: only follows the unit
    EXPECT_EQ(Ch(idle).plays, 1);
    // Action 21 counts as moving, so sound 605 is stopped and 604 started in its place.
    tank.action = 21;
    engine();
    EXPECT_FALSE(Ch(idle).playing);
    const int moving = Started("Snd604.wav");
    ASSERT_GE(moving, 1);
    EXPECT_EQ(heard().engine_sound_slot, moving);
    EXPECT_EQ(heard().engine_sound_id, 604);
    // With z still 20 off, the distance is about 201.99, cut to 201: just past the limit.
    tank.position.x = 701.0f;  // 201 from the camera
    engine();
    EXPECT_FALSE(Ch(moving).playing);
    // Slots end at 29, so 30 stands for no sound.
    EXPECT_EQ(heard().engine_sound_slot, 30);
    EXPECT_EQ(heard().engine_sound_id, 0);
    current_options->vehicle_sounds = false;
    // Back within hearing, so only the switched-off option can keep the engine silent.
    tank.position.x = 600.0f;
    engine();
    EXPECT_EQ(heard().engine_sound_slot, 30);
}

// The battle's end takes its units' engines with them; a unit of the next battle in the
// slot starts with no sound of its own.
TEST_F(UnitSoundsTest, AnEngineStopsWhenTheBattlesUnitsGo)
{
    battle->vehicle_count = 1;
    soldier tank;
    tank.slot = 0;
    tank.kind = SOLDIER_VEHICLE;
    tank.position = {600.0f, 0.0f, 520.0f};
    battle->soldier_count = 1;
    soldier* const previous = soldier_slots[0];
    soldier_slots[0] = &tank;
    OnExit unslot([previous] { soldier_slots[0] = previous; });
    battle_presentation().clear();
    OnExit untold([] { battle_presentation().clear(); });
    tank.update_engine_sound();
    PlayBattlePresentation();
    const int idle = Started("Snd605.wav");
    ASSERT_GE(idle, 1);
    ASSERT_EQ(UnitViewStateOf(0).engine_sound_slot, idle);

    // This record tells the view that the battle's units are gone. It passes through the same
    // queue as the sounds, so it takes effect only when played.
    presentation_record gone;
    gone.what = presentation_kind::textures_released;
    battle_presentation().append(gone);
    PlayBattlePresentation();
    EXPECT_FALSE(Ch(idle).playing);
    EXPECT_EQ(UnitViewStateOf(0).engine_sound_slot, unit_view_state::kNoSound);
    EXPECT_EQ(UnitViewStateOf(0).engine_sound_id, 0);
}

TEST_F(UnitSoundsTest, CloseCombatStartsWithItsSound)
{
    soldier man;
    man.action = 1;
    man.position = {510.0f, 0.0f, 500.0f};
    man.queue_action(23, -1, 0, 0);
    // Cleared after queueing and before running, so what is played comes from run_actions alone.
    battle_presentation().clear();
    man.run_actions(100);
    PlayBattlePresentation();
    EXPECT_EQ(man.action, 23);
    // The man stands 10 units from the camera, well within hearing for a one-shot.
    EXPECT_GE(Started("Snd801.wav"), 1);
}
}  // namespace
}  // namespace hbtest
