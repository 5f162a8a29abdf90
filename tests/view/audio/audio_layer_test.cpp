/*
 * Exercises the audio layer's calls against a scripted sound device and a clock the tests set by
 * hand. Slot 0 carries music, the slots from 1 up to the channel count carry positional sounds,
 * and slots 24 to 29 carry plain 2D sounds. A test opens the layer, plays something, moves the
 * clock or changes what the device reports, and then checks the return value, the device channel,
 * the slot's bookkeeping and the debug lines. The device does not report a sound as playing just
 * because it was started, so tests set that flag themselves when they need it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_fixture.h"

namespace hbtest
{
namespace
{

using Lines = std::vector<std::string>;

TEST_F(AudioLayerTest, OpenWritesEveryStepAndCountsMusicFilesWithoutCase)
{
    // Together with music0.wav this makes two music files. Neither the odd case of Music1.WAV nor
    // the presence of other.wav may change the count.
    dir.Write("data/MUSIC/Music1.WAV", "wav");
    dir.Write("data/MUSIC/other.wav", "wav");
    // Three channels mean one for music and two positional ones, hence audiopaths #1 and #2 in the
    // lines below. The six 2D channels are counted separately.
    ASSERT_EQ(Open(3), 1);
    // FindFiles lists names sorted without regard to case.
    EXPECT_EQ(Take(),
              (Lines{"Begin open_audio()", "Begin get_number_of_music_files() search for music files.",
                     "get_number_of_music_files() located file music0.wav.",
                     "get_number_of_music_files() located file Music1.WAV.",
                     "...get_number_of_music_files() located 2 music files.",
                     "open_audio() succesfully initialized music manager.",
                     "open_audio() succesfully created music audiopath #0.",
                     "open_audio() succesfully created audiopath #1.",
                     "open_audio() succesfully retrieved s3d buffer #1.",
                     "open_audio() succesfully created audiopath #2.",
                     "open_audio() succesfully retrieved s3d buffer #2.", "...open_audio() succeeded.",
                     "......1 music channel available.", "......6 2d channels available.",
                     "......2 3d channels available."}));
    EXPECT_EQ(close_audio(), 1);
    EXPECT_EQ(Take(), (Lines{"Begin close_audio().", "...close_audio() succeeded."}));
}

TEST_F(AudioLayerTest, FailedOpenLeavesEveryCallSilent)
{
    struct Case
    {
        const char* name;
        const char* music;
        bool deviceFails;
        bool removeMusic;
        const char* lastLine;
    };
    // The row that needs the music folder gone comes last, because the folder is not put back for
    // a later row.
    const Case cases[] = {
        {"no music folder", "", false, false, "...open_audio() failed, no paths"},
        {"no sound device", "Data\\Music", true, false, "open_audio() failed, could not init music manager."},
        {"no music file", "Data\\Music", false, true, "...open_audio() failed, no music files found."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        script.failOpen = c.deviceFails;
        if (c.removeMusic) std::filesystem::remove_all(dir.Path() / "data/MUSIC");
        EXPECT_EQ(open_audio(nullptr, 24, c.music, "Data\\Effects", "music0.wav", true), 0);
        // Take().back() on an empty list would be undefined, so the test stops here if nothing was
        // logged.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(Take().back(), c.lastLine);
        EXPECT_EQ(play_2d_sound("ClickD.wav"), 0);
        EXPECT_EQ(play_3d_sound("Snd042.wav", 0, 0, false, true), 0);
        EXPECT_EQ(play_music("music0.wav"), 0);
        EXPECT_EQ(update_music(), 0);
        EXPECT_EQ(update_3d_sound(1, 0, 0, true), 0);
        EXPECT_EQ(stop_3d_sound(1), 0);
        EXPECT_EQ(is_sound_slot_playing(1), 0);
        EXPECT_EQ(is_music_playing(), 0);
        EXPECT_EQ(stop_all_sounds(), 0);
        EXPECT_EQ(close_audio(), 0);
        // The calls above must return before they reach the device. The empty log that follows
        // shows they are silent even though the layer was opened with debug lines on.
        EXPECT_EQ(script.loads, 0);
        EXPECT_TRUE(Take().empty());
    }
}

TEST_F(AudioLayerTest, ChannelCountIsClampedAndBoundsThePositionalSlots)
{
    // One channel is raised to 2, so that slot 1 remains for positional sounds beside the music in
    // slot 0. At the other end 30 is lowered to 24, where the plain slots begin.
    ASSERT_EQ(Open(1), 1);
    EXPECT_EQ(audio_channel_count(), 2);
    EXPECT_EQ(play_3d_sound("Snd042.wav", 0, 0, false, false), 1);
    // The only positional slot was taken at this same clock reading, so it still counts as fresh
    // and there is nothing to hand out.
    EXPECT_EQ(play_3d_sound("Snd042.wav", 0, 0, false, false), kNoSoundSlot);
    // Slots at or above the channel count have no audiopath.
    lines.clear();
    EXPECT_EQ(update_segment(2, 0, 0, true), 0);
    EXPECT_EQ(Take(), Lines{"Warning, invalid audiopath #2!"});
    EXPECT_EQ(stop_3d_sound(2), 0);
    EXPECT_EQ(stop_3d_sound(1), 1);

    ASSERT_EQ(Open(30), 1);
    EXPECT_EQ(audio_channel_count(), 24);
}

TEST_F(AudioLayerTest, PositionalSoundVolumeFollowsDistance)
{
    ASSERT_EQ(Open(), 1);
    struct Case
    {
        int distance;
        int pan;
        bool loop;
        SoundSlot slot;  // expected result
        int volume;
    };
    // Volume is -12 per unit of distance: 501 gives -6012 and 500 gives -6000. The limit of 500
    // applies to one-shot sounds only; a loop may start beyond it, since later updates can bring
    // it nearer. The refused sound takes no slot, so the next one gets slot 1.
    const Case cases[] = {
        {501, 0, false, kNoSoundSlot, 0},  // one-shot beyond 500: refused before any load
        {501, -500, true, 1, -6012},
        {500, 1000, false, 2, -6000},
        {0, 0, false, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        const int loadsBefore = script.loads;
        const SoundSlot slot = play_3d_sound("Snd042.wav", c.distance, c.pan, c.loop, false);
        ASSERT_EQ(slot, c.slot);
        if (slot == kNoSoundSlot)
        {
            EXPECT_EQ(script.loads, loadsBefore);
            continue;
        }
        EXPECT_EQ(Ch(slot).volume, c.volume);
        EXPECT_EQ(Ch(slot).pan, c.pan);
        EXPECT_EQ(Ch(slot).loop, c.loop);
        EXPECT_EQ(sound_slot_state(slot).volume, c.volume);
        EXPECT_EQ(sound_slot_state(slot).startTime, now);
    }
    // A slot that last played far away plays a near sound at full volume.
    now += 2000;
    EXPECT_EQ(play_3d_sound("Snd042.wav", 0, 0, false, false), 1);
    EXPECT_EQ(Ch(1).volume, 0);
    EXPECT_FALSE(Ch(1).loop);
}

// Slot 1 starts 10 ms before slots 2 and 3, which makes it the earliest. The cases then vary its
// age, whether it is reported playing, and whether stealing is allowed.
TEST_F(AudioLayerTest, SlotChoiceGuardsFreshSoundsAndStealsTheEarliest)
{
    ASSERT_EQ(Open(4), 1);  // positional slots 1..3
    const std::uint32_t t0 = now;
    ASSERT_EQ(play_3d_sound("Snd042.wav", 0, 0, false, false), 1);
    now = t0 + 10;
    ASSERT_EQ(play_3d_sound("Snd042.wav", 0, 0, false, false), 2);
    ASSERT_EQ(play_3d_sound("Snd042.wav", 0, 0, false, false), 3);

    struct Case
    {
        std::uint32_t at;  // since t0
        bool slot1Playing;
        bool steal;
        SoundSlot expect;
    };
    const Case cases[] = {
        {800, false, false, kNoSoundSlot},  // not yet reported playing, but only 800 ms old
        {800, false, true, 1},              // steal takes the earliest start
        {1000, false, false, kNoSoundSlot},
        {1001, false, false, 1},  // old enough and not playing
        {5000, true, false, kNoSoundSlot},
        {5000, true, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.at << " playing " << c.slot1Playing << " steal " << c.steal);
        now = t0 + c.at;
        // Slots 2 and 3 are always reported playing here, so without stealing only slot 1 can be
        // the answer.
        for (int s = 1; s <= 3; ++s) Ch(s).playing = s != 1 || c.slot1Playing;
        // The range excludes its upper end, so 1 and 4 mean slots 1 to 3.
        EXPECT_EQ(find_free_sound_slot(1, 4, c.steal), c.expect);
    }
    // Slots 2 and 3 started together: the first of them is stolen.
    Ch(1).playing = Ch(2).playing = Ch(3).playing = true;
    now = t0 + 20000;
    // Stealing slot 1 gives it a new start time, which leaves slots 2 and 3 as the earliest. They
    // tie at t0 + 10, and the lower number wins.
    ASSERT_EQ(play_3d_sound("Snd042.wav", 0, 0, false, true), 1);
    Ch(1).playing = true;
    EXPECT_EQ(find_free_sound_slot(1, 4, true), 2);
}

TEST_F(AudioLayerTest, SlotAgesSurviveTheClockWrap)
{
    ASSERT_EQ(Open(2), 1);
    now = 0xFFFFFF00u;
    ASSERT_EQ(play_3d_sound("Snd042.wav", 0, 0, false, false), 1);
    // The clock now reads 644, less than the start time, but the unsigned difference is still 900.
    // Comparing the two times directly, without subtracting, would break here.
    now = 0xFFFFFF00u + 900u;  // wrapped past zero
    EXPECT_EQ(find_free_sound_slot(1, 2, false), kNoSoundSlot);
    now = 0xFFFFFF00u + 1001u;
    EXPECT_EQ(find_free_sound_slot(1, 2, false), 1);
}

TEST_F(AudioLayerTest, UpdateIgnoresSmallChangesAndStopsOnTheNextBeat)
{
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(play_3d_sound("engine.wav", 100, 500, true, false), 1);
    Ch(1).playing = true;
    lines.clear();
    struct Case
    {
        int distance;
        int pan;
        int volume;  // what the device holds afterwards
        int devicePan;
        bool updated;
    };
    // The rows run in order and share one sound, so each is compared with the last values sent to
    // the device, not with the row before. A pan change of 50 is ignored and 51 is sent; for
    // volume, 48 is ignored and 60 is sent.
    const Case cases[] = {
        {104, 500, -1200, 500, false},  // volume change 48
        {100, 550, -1200, 500, false},  // pan change 50
        {104, 550, -1200, 500, false},  // both within the band
        {105, 500, -1260, 500, true},   // volume change 60
        {105, 551, -1260, 551, true},   // pan change 51
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.distance << " " << c.pan);
        EXPECT_EQ(update_3d_sound(1, c.distance, c.pan, true), 1);
        EXPECT_EQ(Ch(1).volume, c.volume);
        // An ignored change must not reach the device or be logged, yet the call still returns 1.
        EXPECT_EQ(Ch(1).pan, c.devicePan);
        EXPECT_EQ(Take(), c.updated ? Lines{"updated segment #1."} : Lines{});
    }

    // keep false: plays on to the next 500 ms boundary after its start.
    now += 1320;
    EXPECT_EQ(update_3d_sound(1, 105, 551, false), 1);
    EXPECT_EQ(Ch(1).stopAfter, 180u);
    EXPECT_EQ(is_sound_slot_playing(1), 1);
    now += 180;
    EXPECT_EQ(update_3d_sound(1, 105, 551, false), 1);
    EXPECT_EQ(Ch(1).stopAfter, 500u);  // exactly on a beat: the next one

    script.failSetVolume = true;
    // The new volume has to lie outside the ignored band, otherwise the device would not be called
    // and the scripted failure would never happen.
    EXPECT_EQ(update_segment(1, -3000, 551, true), 0);
    EXPECT_EQ(Take(), Lines{"Failed update segment #1."});
    EXPECT_EQ(update_3d_sound(1, 400, 551, true), 1);  // the caller is told only that the layer is open
}

TEST_F(AudioLayerTest, SoundThatDoesNotStartOwnsNoSlot)
{
    ASSERT_EQ(Open(3), 1);
    lines.clear();
    EXPECT_EQ(play_3d_sound("missing.wav", 0, 0, true, false), kNoSoundSlot);
    EXPECT_EQ(Take(), (Lines{"Loading segment #1 with Data\\Effects\\missing.wav.",
                             "Could not create segment #1 from Data\\Effects\\missing.wav."}));
    // After a failed load the slot holds no segment, so it cannot be mistaken for one in use.
    EXPECT_FALSE(sound_slot_state(1).segment);

    script.failPlay = true;
    EXPECT_EQ(play_3d_sound("Snd042.wav", 0, 0, true, false), kNoSoundSlot);
    // Start time 0 and volume -99999 are the values of a cleared slot. A failed start has to
    // restore them, or the reuse guard would block the slot for a second.
    EXPECT_EQ(sound_slot_state(1).startTime, 0u);
    EXPECT_EQ(sound_slot_state(1).volume, -99999);
    script.failPlay = false;
    // The slot is free again at once, not after the reuse guard.
    EXPECT_EQ(play_3d_sound("Snd042.wav", 0, 0, true, false), 1);
    // Slot 1 started successfully just now and is protected by the guard, so the second sound goes
    // to slot 2.
    EXPECT_EQ(play_3d_sound("Snd042.wav", 0, 0, true, false), 2);

    // Names that are not plain file names are never opened.
    dir.Write("secret.wav", "wav");
    const int loadsBefore = script.loads;
    EXPECT_EQ(play_2d_sound("..\\secret.wav"), 0);
    EXPECT_EQ(play_2d_sound("sub/ClickD.wav"), 0);
    // Not even when the folder they climb to holds the file.
    EXPECT_EQ(play_2d_sound("..\\..\\secret.wav"), 0);
    // This target exists too, and the unchanged load count shows that the device was never asked
    // for it.
    EXPECT_EQ(play_3d_sound("..\\Music\\music0.wav", 0, 0, false, false), kNoSoundSlot);
    EXPECT_EQ(script.loads, loadsBefore);
}

TEST_F(AudioLayerTest, PlainSoundsUseTheirOwnSlotsAndNeverSteal)
{
    ASSERT_EQ(Open(), 1);
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_EQ(play_2d_sound(i % 2 ? "ClickD.wav" : "highbeep.wav"), 1);
        // At one clock reading the six sounds fill slots 24 to 29 in order, since each slot
        // already used is still fresh.
        const int slot = 24 + i;
        EXPECT_EQ(Ch(slot).file, i % 2 ? "ClickD.wav" : "highbeep.wav");
        EXPECT_EQ(Ch(slot).volume, 0);
        EXPECT_EQ(Ch(slot).pan, 0);
        EXPECT_FALSE(Ch(slot).loop);
    }
    lines.clear();
    // With all six plain slots fresh, the seventh sound is refused instead of replacing one. The
    // warning names #30, the number just past the last slot.
    EXPECT_EQ(play_2d_sound("ClickD.wav"), 0);
    EXPECT_EQ(Take(), Lines{"Warning, invalid segment #30! (load_segment_wav_file)"});
    // A second later the finished ones are free again.
    now += 1001;
    EXPECT_EQ(play_2d_sound("ClickD.wav"), 1);
    EXPECT_EQ(Ch(24).plays, 2);
    // Plain slots never touch the positional ones.
    for (int s = 0; s < 24; ++s) EXPECT_EQ(Ch(s).plays, 0) << s;
    // Nor do they pan, whatever pan they are played with.
    ASSERT_EQ(play_segment(false, 24, 0, 0, 700), 1);
    EXPECT_EQ(Ch(24).pan, 0);
}

TEST_F(AudioLayerTest, MusicMessagesOnSuccessAndFailure)
{
    ASSERT_EQ(Open(), 1);
    lines.clear();
    EXPECT_EQ(play_music("music0.wav"), 1);
    // The log brackets the attempt between an opening and a closing line, and the line in the
    // middle tells a load failure from a play failure in the two cases that follow.
    EXPECT_EQ(Take(), (Lines{"play_music(music0.wav)", "Loading segment #0 with Data\\Music\\music0.wav.",
                             "...segment loaded", "...segment playing.", "...play_music() succeeded."}));
    EXPECT_TRUE(Ch(0).loop);
    EXPECT_EQ(Ch(0).volume, 0);
    EXPECT_EQ(Ch(0).pan, 0);

    EXPECT_EQ(play_music("nope.wav"), 0);
    EXPECT_EQ(Take(), (Lines{"play_music(nope.wav)", "Loading segment #0 with Data\\Music\\nope.wav.",
                             "Could not create segment #0 from Data\\Music\\nope.wav.",
                             "...could not load music segment.", "...play_music() failed."}));
    script.failPlay = true;
    EXPECT_EQ(play_music("birds.wav"), 0);
    EXPECT_EQ(Take(),
              (Lines{"play_music(birds.wav)", "Loading segment #0 with Data\\Music\\birds.wav.",
                     "...segment loaded", "...could not play music segment.", "...play_music() failed."}));
}

TEST_F(AudioLayerTest, MusicGraceAndKeepAlive)
{
    ASSERT_EQ(Open(), 1);
    const std::uint32_t t0 = now;
    ASSERT_EQ(play_music("birds.wav"), 1);
    // Not yet reported playing: the grace holds for 6000 ms.
    now = t0 + 6000;
    EXPECT_EQ(is_music_playing(), 1);
    EXPECT_EQ(update_music(), 1);
    EXPECT_EQ(Ch(0).file, "Birds.WAV");
    now = t0 + 6001;
    EXPECT_EQ(is_music_playing(), 0);
    // The flag is set before update_music runs again, because with the grace over and nothing
    // playing, the update would switch to music0.wav.
    Ch(0).playing = true;
    EXPECT_EQ(is_music_playing(), 1);
    EXPECT_EQ(update_music(), 1);
    EXPECT_EQ(Ch(0).file, "Birds.WAV");

    // The track ended: the keep-alive falls back to music0.wav.
    Ch(0).playing = false;
    EXPECT_EQ(update_music(), 1);
    EXPECT_EQ(Ch(0).file, "music0.wav");
    EXPECT_EQ(Ch(0).plays, 2);
    EXPECT_EQ(sound_slot_state(0).startTime, now);

    EXPECT_EQ(stop_music(), 1);
    EXPECT_EQ(is_music_playing(), 0);
    // A deliberate stop also ends the keep-alive. A minute later update_music still succeeds but
    // loads nothing.
    now += 60000;
    const int loads = script.loads;
    EXPECT_EQ(update_music(), 1);
    EXPECT_EQ(script.loads, loads);
}

TEST_F(AudioLayerTest, KeepAliveRetriesAFailingFileAtMostOnceASecond)
{
    // The file is present in the folder but cannot be loaded, so the layer opens and the failure
    // appears only when the keep-alive falls back to it.
    script.unreadable.insert("music0.wav");
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(play_music("birds.wav"), 1);
    now += 6001;
    lines.clear();
    EXPECT_EQ(update_music(), 1);
    EXPECT_EQ(Take().back(), "...play_music() failed.");
    const int loads = script.loads;
    // Ten steps of 99 ms reach 990 ms after the failure, still inside the one-second pause, so
    // neither a load nor a log line may appear. The 10 ms added afterwards complete the second.
    for (int i = 0; i < 10; ++i)
    {
        now += 99;
        EXPECT_EQ(update_music(), 1);
    }
    EXPECT_EQ(script.loads, loads);
    EXPECT_TRUE(Take().empty());
    now += 10;  // 1000 ms after the failure
    // The update returns 1 even though the music fails again; its result reports that the layer is
    // open, not that a track is playing.
    EXPECT_EQ(update_music(), 1);
    EXPECT_EQ(script.loads, loads + 1);
}

TEST_F(AudioLayerTest, SlotQueriesAndStops)
{
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(play_music("music0.wav"), 1);
    ASSERT_EQ(play_3d_sound("Snd042.wav", 10, 0, true, false), 1);
    ASSERT_EQ(play_2d_sound("ClickD.wav"), 1);
    for (int s : {0, 1, 24}) Ch(s).playing = true;

    // Valid slots are 0 to 29, so 30 is the first number past the end.
    for (int s : {-1, 30, 31, 1000}) EXPECT_EQ(is_sound_slot_playing(s), 0) << s;
    for (int s : {0, 1, 24}) EXPECT_EQ(is_sound_slot_playing(s), 1) << s;
    EXPECT_EQ(is_sound_slot_playing(2), 0);

    // stop_3d_sound stops at once but keeps the bookkeeping.
    EXPECT_EQ(stop_3d_sound(1), 1);
    EXPECT_FALSE(Ch(1).playing);
    // A distance of 10 gave volume -120, which is still recorded after the stop. stop_all_sounds
    // further down clears the record instead.
    EXPECT_EQ(sound_slot_state(1).volume, -120);
    // Only positional slots are accepted: 0 is music, 24 and 25 are plain slots and -1 is no slot.
    for (int s : {0, 24, 25, -1}) EXPECT_EQ(stop_3d_sound(s), 0) << s;

    Ch(1).playing = true;
    EXPECT_EQ(stop_all_sounds(), 1);
    EXPECT_FALSE(Ch(1).playing);
    EXPECT_FALSE(Ch(24).playing);
    EXPECT_TRUE(Ch(0).playing);
    // Starts at 1 because music is left alone: slot 0 keeps playing and keeps its start time.
    for (int s = 1; s < 30; ++s)
    {
        EXPECT_EQ(sound_slot_state(s).startTime, 0u) << s;
        EXPECT_EQ(sound_slot_state(s).volume, -99999) << s;
    }
    EXPECT_EQ(sound_slot_state(0).startTime, now);
}

TEST_F(AudioLayerTest, InvalidSlotsAreWarnedAboutByOperation)
{
    ASSERT_EQ(Open(), 1);
    lines.clear();
    EXPECT_EQ(clear_segment(-1), 0);
    EXPECT_EQ(play_segment(false, 30, 0, 0, 0), 0);
    EXPECT_EQ(update_segment(31, 0, 0, true), 0);
    // Segment and audiopath have separate limits. Segment 1 is valid but 24 is not a valid
    // audiopath; likewise slot 24 in the next call passes the segment test and then has no
    // audiopath to update. Both therefore warn about audiopath #24.
    EXPECT_EQ(load_segment_wav_file("Data\\Effects", "ClickD.wav", 1, 24), 0);
    EXPECT_EQ(update_segment(24, 0, 0, true), 0);
    EXPECT_EQ(play_segment(false, 5, 5, 0, 0), 0);  // nothing loaded: no message
    EXPECT_EQ(Take(), (Lines{"Warning, invalid segment #-1! (clear_segment)",
                             "Warning, invalid segment #30! (play_segment)",
                             "Warning, invalid segment #31! (update_segment)",
                             "Warning, invalid audiopath #24!", "Warning, invalid audiopath #24!"}));
}

TEST_F(AudioLayerTest, ClosedLayerStaysSilentUntilOpenedAgain)
{
    ASSERT_EQ(open_audio(nullptr, 24, "Data\\Music", "Data\\Effects", "music0.wav", false), 1);
    // No play_music call has been made yet; slot 0 already holds the file named in the open call.
    EXPECT_EQ(Ch(0).file, "music0.wav");
    ASSERT_EQ(play_3d_sound("Snd042.wav", 0, 0, true, false), 1);
    EXPECT_EQ(close_audio(), 1);
    EXPECT_EQ(script.closes, 1);
    EXPECT_FALSE(script.open);

    const int loads = script.loads;
    EXPECT_EQ(close_audio(), 0);
    EXPECT_EQ(update_music(), 0);
    EXPECT_EQ(play_music("music0.wav"), 0);
    EXPECT_EQ(play_2d_sound("ClickD.wav"), 0);
    EXPECT_EQ(play_3d_sound("Snd042.wav", 0, 0, false, true), 0);
    EXPECT_EQ(update_3d_sound(1, 0, 0, true), 0);
    EXPECT_EQ(stop_music(), 0);
    EXPECT_EQ(stop_all_sounds(), 0);
    EXPECT_EQ(is_sound_slot_playing(1), 0);
    EXPECT_EQ(script.loads, loads);
    // Closing releases the segments as well as the device, and reopening below offers slot 1 at
    // once although the clock has not moved.
    EXPECT_FALSE(sound_slot_state(1).segment);
    EXPECT_TRUE(lines.empty());  // debug switch off

    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(play_3d_sound("Snd042.wav", 0, 0, false, false), 1);
}

// The real clock may read 0 at a start: a slot is cleared by its flag, not by its time.
TEST_F(AudioLayerTest, ClearedSlotsAndMusicAtTheClocksOrigin)
{
    // A start time of 0 is also what a cleared slot records, so the layer cannot use the time
    // alone to tell a sound just started from an empty slot.
    now = 0;
    ASSERT_EQ(Open(3), 1);
    ASSERT_EQ(play_music("music0.wav"), 1);
    EXPECT_EQ(is_music_playing(), 1);  // started at 0 and inside its grace
    ASSERT_EQ(play_3d_sound("Snd042.wav", 0, 0, true, false), 1);
    ASSERT_EQ(play_3d_sound("Snd042.wav", 0, 0, true, false), 2);
    // Fills the six plain slots at time 0, so that the attempt 10 ms later finds them all fresh.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(play_2d_sound("ClickD.wav"), 1);
    now = 10;
    EXPECT_EQ(play_3d_sound("Snd042.wav", 0, 0, true, false), kNoSoundSlot);  // fresh sounds keep their slots
    EXPECT_EQ(play_2d_sound("ClickD.wav"), 0);

    EXPECT_EQ(stop_all_sounds(), 1);
    // The clock has not moved since the refusals above. The slots are free only because
    // stop_all_sounds cleared them, which lifts the reuse guard.
    EXPECT_EQ(play_3d_sound("Snd042.wav", 0, 0, true, false), 1);
    EXPECT_EQ(play_3d_sound("Snd042.wav", 0, 0, true, false), 2);
    EXPECT_EQ(play_2d_sound("ClickD.wav"), 1);
    EXPECT_EQ(Ch(24).plays, 2);

    // A failed change of music leaves slot 0 empty: nothing plays there.
    EXPECT_EQ(play_music("missing.wav"), 0);
    // The grace from the first track must not carry over: only 10 ms have passed, but the slot is
    // empty.
    EXPECT_EQ(is_music_playing(), 0);
    // Unlike stop_music, a failed play_music leaves music wanted. The keep-alive also acts at once
    // here, without the one-second pause that follows its own failures.
    EXPECT_EQ(update_music(), 1);  // so the keep-alive brings music0.wav back
    EXPECT_EQ(Ch(0).file, "music0.wav");
    EXPECT_EQ(is_music_playing(), 1);
}

}  // namespace
}  // namespace hbtest
