// The developer console: its command table, replies, switches and the
// scenario lines it runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Net/dp8/dp_transport.h"
#include "Net/net_manager.h"
#include "app/app_state.h"
#include "app/console.h"
#include "platform/net/net.h"
#include "sai/player_manager.h"
#include "scenario/battle_fixture.h"
#include "scenario/scenario_files.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "scenario/victory_locations.h"
#include "support/guards.h"
#include "support/test_env.h"
#include "ui/screen_id.h"
#include "util/options.h"
#include "view/audio/audio_layer.h"
#include "view/audio/fake_device.h"
#include "view/environment.h"

namespace
{
// The hooks are plain function pointers and can't capture the fixture, so what the stubs answer
// and count lives at file scope. SetUp resets it before each test.
bool connected = false;
bool replayCopies = true;
int resets = 0;
bool IsConnected()
{
    return connected;
}
bool CopyReplay()
{
    return replayCopies;
}
void ResetTurns()
{
    ++resets;
}
// Paths that got through to the loader. The stub below reports success, so a "Failed to load
// replay." reply in these tests comes from the console's own check of the name.
std::vector<std::string> loadedReplays;
bool LoadReplay(std::string_view path)
{
    loadedReplays.emplace_back(path);
    return true;
}

// A fresh text window and switches; everything put back when the test ends.
class Console : public BattleTest
{
protected:
    void SetUp() override
    {
        BattleTest::SetUp();
        // Starts the console after the base fixture is ready; TearDown undoes the steps in
        // reverse, ending with the base.
        ConsoleStart();
        // Other tests may leave a screen or a scenario's console lines behind.
        CurrentScreenId = 0;
        ConsoleLines.clear();
        connected = false;
        replayCopies = true;
        resets = 0;
        loadedReplays.clear();
        hooks.isConnected = &IsConnected;
        hooks.loadReplay = &LoadReplay;
        hooks.copyReplay = &CopyReplay;
        hooks.resetTurnCounter = &ResetTurns;
        // The console is handed the address of a fixture member, so the hooks must be taken out
        // again before the fixture dies. The earlier pointer is kept for that.
        previousHooks = SetConsoleHooks(&hooks);
    }
    void TearDown() override
    {
        SetConsoleHooks(previousHooks);
        ConsoleStop();
        ConsoleLines.clear();
        // These switches are program-wide. Without the reset a test that turns on the frame rate
        // or changes the tree fade would alter the tests after it. The radius is kept squared, so
        // 225 stands for 15.
        ShowFrameRate = 0;
        TreeFadeMinimum = 0.02f;
        TreeFadeRadiusSq = 225.0f;
        ExplosionDebris = 1;
        CurrentScreenId = 0;
        BattleTest::TearDown();
    }
    // What the last command wrote: the rows above the cursor's row since `before` rows scrolled.
    static std::string LastRow() { return ConsoleRowText(ConsoleCursorRow() - 1); }
    // Prints a "--" row first, then runs the line. If "--" is still the last row, the command
    // wrote nothing and the result is empty, so an old reply can't be taken for a new one. For a
    // reply of several rows only the last comes back, which is why the help test reads the window
    // itself.
    static std::string Run(const std::string& line, bool fromFile = false)
    {
        ConsolePrintf("--\n");
        ExecuteConsoleLine(line, fromFile);
        const std::string last = LastRow();
        return last == "--" ? std::string() : last;
    }
    // Teams fill the scenario from slot 0 in these tests, so after MakeTeams(1) the new team is
    // team_slots[0].
    void MakeTeams(int n)
    {
        for (int i = 0; i < n; ++i) current_scenario->new_team();
    }

    ConsoleHooks hooks;
    const ConsoleHooks* previousHooks = nullptr;
};
}  // namespace

TEST_F(Console, BannerOnTheLastRowAndRowsScroll)
{
    // A restart leaves the banner as the newest text. It ends its row, so it stands on row 14 with
    // the cursor on the empty row 15 below.
    ConsoleStop();
    ConsoleStart();
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(ConsoleRowText(14).rfind("RenderWare V", 0), 0u);
    EXPECT_NE(ConsoleRowText(14).find(" started."), std::string::npos);
    EXPECT_EQ(ConsoleCursorRow(), 15);
    // A full row keeps its 80 characters and ends there.
    ConsolePrintf("%s", std::string(85, 'a').c_str());
    EXPECT_EQ(ConsoleRowText(14), std::string(80, 'a'));
    EXPECT_EQ(ConsoleRowText(15), "aaaaa");
    ConsolePrintf("x\x7fy\rz");  // 127 is ignored, CR ends the row
    EXPECT_EQ(ConsoleRowText(14), "aaaaaxy");
    EXPECT_EQ(ConsoleRowText(15), "z");
    // At most 127 characters of one call.
    ConsolePrintf("\n%s", std::string(200, 'b').c_str());
    EXPECT_EQ(ConsoleRowText(14), std::string(80, 'b'));
    EXPECT_EQ(ConsoleRowText(15), std::string(126 - 80, 'b'));
}

TEST_F(Console, CommandWordsAndTheFrameRateSwitch)
{
    // Command words are matched with their case, so "FPS" is unknown while "fps" works.
    EXPECT_EQ(Run("FPS"), "Unknown: <FPS>");
    EXPECT_EQ(Run("   "), "");
    EXPECT_EQ(Run("fps on"), "");
    EXPECT_EQ(ShowFrameRate, 1);
    EXPECT_EQ(Run("fps"), "fps: on");
    EXPECT_EQ(Run("fps on "), "");  // not exactly "on"
    // The trailing blank makes the argument "on ", which turns the switch off instead of leaving
    // it as it was.
    EXPECT_EQ(ShowFrameRate, 0);
    // Blanks before the command are skipped, and without an argument the command reports the state
    // and changes nothing.
    EXPECT_EQ(Run("  fps"), "fps: off");
}

TEST_F(Console, StoredLinesRunTheSameEveryTimeAndOnlyHarmlessOnes)
{
    ConsoleLines.add("fps on");
    ConsoleLines.add("save_scen x");
    ConsoleLines.add("rocks off");
    // The refused line in the middle doesn't end the run: "rocks off" after it still takes effect.
    // It writes nothing itself, so the refusal stays the last row.
    RunConsoleLines();
    EXPECT_EQ(ShowFrameRate, 1);
    EXPECT_EQ(ExplosionDebris, 0);
    EXPECT_EQ(LastRow(), "Not allowed here: <save_scen>");
    // Both switches are set back by hand, so the second run has to set them again for the checks
    // to hold.
    ShowFrameRate = 0;
    ExplosionDebris = 1;
    RunConsoleLines();  // the stored lines keep their arguments
    EXPECT_EQ(ShowFrameRate, 1);
    EXPECT_EQ(ExplosionDebris, 0);
    EXPECT_EQ(ConsoleLines.lines[0], "fps on");
    // The refusal must come before any work is done, so no scenario file may have been written.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "game/save/custombattles/x.scn"));
}

TEST_F(Console, AddJoeRefusals)
{
    // With ten teams, 99 is past the end. A missing or unreadable number is refused too, rather
    // than read as team 0. Twelve men are too many for one call, while later tests add 11 at once.
    MakeTeams(10);
    const std::pair<const char*, const char*> cases[] = {
        {"addjoe 99", "Not a valid team "},
        {"addjoe -1", "Not a valid team "},
        {"addjoe x", "Not a valid team "},
        {"addjoe", "Not a valid team "},
        {"addjoe 0 12", "Trying to add to many members "},
        {"addjoe 0 1 16", "Not a valid Weapon Type "},
    };
    for (const auto& [line, reply] : cases) EXPECT_EQ(Run(line), reply) << line;
    EXPECT_EQ(current_scenario->soldier_count, 0);
    // The team check has to cope with no scenario at all and gives the same reply as for a bad
    // team number.
    current_scenario = nullptr;  // a line run with no battle
    EXPECT_EQ(Run("addjoe 0"), "Not a valid team ");
}

TEST_F(Console, AddJoeAddsMenNearTheTeamAndStopsWhenTheSlotsRunOut)
{
    MakeTeams(1);
    team& t = *team_slots[0];
    t.side = 1;
    t.centre = world_point{100.0f, 0.0f, 100.0f};
    // Set beforehand so the check below can show that adding a man clears it.
    unit_model_flag = true;
    // A scenario's stored line may add men too.
    ConsoleLines.add("addjoe 0");
    // Runs as a stored line, the path on which save_scen is refused; addjoe is let through.
    RunConsoleLines();
    ConsoleLines.clear();
    EXPECT_FALSE(unit_model_flag);
    ASSERT_EQ(t.member_count, 1);
    // The team holds slot numbers, not pointers, so the man is looked up in the soldier slots.
    const soldier* s = soldier_slots[static_cast<std::size_t>(t.member_slots[0])];
    EXPECT_EQ(s->side, 1);
    // Started on a random rest of his block (side 1 riflemen: block 0).
    const int rest = s->anim.current_animation - s->animation_base();
    EXPECT_TRUE(rest == 1 || rest == 17 || rest == 22 || rest == 41 || (rest >= 124 && rest <= 137)) << rest;
    // The team's centre is at x 100 and the man may stand from 100 to 110, so he is placed up to
    // 10 units to one side of it.
    EXPECT_NEAR(s->position.x, 105.0f, 5.0f);
    // Every soldier slot taken: the loop stops with a message, no slot -1 is used.
    for (int i = 1; i < kSoldierSlots; ++i) current_scenario->new_soldier(1000, false);
    EXPECT_EQ(Run("addjoe 0 3"), "No room for more soldiers ");
    EXPECT_EQ(t.member_count, 1);
}

// A team holds 30 men: the call that would pass that adds up to the limit and
// creates no man the team cannot take.
TEST_F(Console, AddJoeStopsAtAFullTeamWithoutLeavingMenOutside)
{
    MakeTeams(1);
    team& t = *team_slots[0];
    t.centre = world_point{100.0f, 0.0f, 100.0f};
    // Two calls of 11 give 22 men. The third would make 33, so it adds 8, reaches the limit of 30
    // and then reports; the call after it adds none.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Run("addjoe 0 11"), "") << i;
    EXPECT_EQ(t.member_count, 22);
    EXPECT_EQ(Run("addjoe 0 11"), "Trying to add to many members ");
    EXPECT_EQ(Run("addjoe 0 1"), "Trying to add to many members ");
    EXPECT_EQ(t.member_count, team::kMaxMembers);
    // The scenario's count must equal the team's. A man created before the limit was checked would
    // show up here as one too many.
    EXPECT_EQ(current_scenario->soldier_count, team::kMaxMembers);
    // Every man in the slots must name team 0 as his own, so none is left behind without a team.
    for (int i = 0; i < kSoldierSlots; ++i)
    {
        if (const soldier* s = soldier_slots[static_cast<std::size_t>(i)])
        {
            EXPECT_EQ(s->team_slot, 0) << i;
        }
    }
}

TEST_F(Console, AddJoeWithAWeaponValueTakesTheUnarmedAnimations)
{
    // Every weapon animates as class 2, id 1003 here, so the unarmed pair stands out.
    ASSERT_TRUE(Weapon_data_base);
    // The weapon table is shared by the whole program, so a full copy is kept and written back on
    // exit, even when an ASSERT ends the test early.
    const auto kept = std::make_unique<weapon_table>(*Weapon_data_base);
    hbtest::OnExit restore{[&] { *Weapon_data_base = *kept; }};
    for (int i = 0; i < Weapon_data_base->count; ++i)
    {
        Weapon_data_base->rows[static_cast<std::size_t>(i)].word[weapon_row::kAnimationId] = 1003;
        Weapon_data_base->rows[static_cast<std::size_t>(i)].word[weapon_row::kAnimationClass] = 2;
    }
    MakeTeams(1);
    team& t = *team_slots[0];
    t.side = 1;
    t.centre = world_point{100.0f, 0.0f, 100.0f};
    EXPECT_EQ(Run("addjoe 0 1"), "");
    ASSERT_EQ(t.member_count, 1);
    const soldier* plain = soldier_slots[static_cast<std::size_t>(t.member_slots[0])];
    EXPECT_EQ(plain->anim_weapon_class, 2) << "a man added without a weapon value keeps his weapon's";
    EXPECT_EQ(plain->anim_weapon_id, 1003);
    // The second number is how many men, the third the weapon value. The two new men are members 1
    // and 2, behind the plain one at 0.
    EXPECT_EQ(Run("addjoe 0 2 3"), "");
    ASSERT_EQ(t.member_count, 3);
    for (int i = 1; i < 3; ++i)
    {
        const soldier* s =
            soldier_slots[static_cast<std::size_t>(t.member_slots[static_cast<std::size_t>(i)])];
        // The table says class 2 and id 1003 for every weapon, so 0 and 1001 can't have come from
        // it.
        EXPECT_EQ(s->anim_weapon_class, 0) << i;
        EXPECT_EQ(s->anim_weapon_id, 1001) << i;
    }
}

TEST_F(Console, TreeAndDebrisSwitches)
{
    // Text that is no number sets 0.1 here, whereas treed refuses it and keeps its value.
    EXPECT_EQ(Run("treet abc"), "");
    EXPECT_FLOAT_EQ(TreeFadeMinimum, 0.1f);
    EXPECT_EQ(Run("treet 2"), "Value entered not in 0.001 to 1.0 range");
    EXPECT_EQ(Run("treet 0.5"), "");
    EXPECT_FLOAT_EQ(TreeFadeMinimum, 0.5f);
    // The distance is stored squared: 150 becomes 22500. The two refused values after it must
    // leave that in place.
    EXPECT_EQ(Run("treed 150"), "");
    EXPECT_EQ(TreeFadeRadiusSq, 22500.0f);
    EXPECT_EQ(Run("treed 0.5"), "Value enter not in 1.0f to 100.0f range");
    EXPECT_EQ(Run("treed abc"), "Value enter not in 1.0f to 100.0f range");
    EXPECT_EQ(TreeFadeRadiusSq, 22500.0f);
    // Both ends of each range are taken.
    EXPECT_EQ(Run("treet 0.001"), "");
    EXPECT_FLOAT_EQ(TreeFadeMinimum, 0.001f);
    EXPECT_EQ(Run("treet 1"), "");
    EXPECT_FLOAT_EQ(TreeFadeMinimum, 1.0f);
    EXPECT_EQ(Run("treed 200"), "");
    EXPECT_EQ(TreeFadeRadiusSq, 40000.0f);
    EXPECT_EQ(Run("treed 1"), "");
    EXPECT_EQ(TreeFadeRadiusSq, 1.0f);
    EXPECT_EQ(Run("rocks on"), "");
    EXPECT_EQ(ExplosionDebris, 1);
    // Without an argument the debris stays on.
    EXPECT_EQ(Run("rocks"), "");
    EXPECT_EQ(ExplosionDebris, 1);
}

TEST_F(Console, HelpListsTheFifteenCommandsInFourColumns)
{
    // The marker shows how far the window scrolled. Fifteen names at four to a row take four rows,
    // 11 to 14, and push the marker to row 10. Each name is padded to 16 characters, so the blanks
    // at the row ends belong to the expected text.
    ConsolePrintf("--\n");
    ExecuteConsoleLine("help");
    EXPECT_EQ(ConsoleCursorRow(), 15);
    EXPECT_EQ(ConsoleRowText(11), "help            fps             save_scen       addjoe          ");
    EXPECT_EQ(ConsoleRowText(12), "loadreplay      savereplay      runreplay       soundtest       ");
    EXPECT_EQ(ConsoleRowText(13), "opentcpip       closeconnection createsession   treet           ");
    EXPECT_EQ(ConsoleRowText(14), "treed           skirt           rocks           ");
    EXPECT_EQ(ConsoleRowText(10), "--");
}

TEST_F(Console, BattleScreenCommandsAndConnections)
{
    // Off the battle screen the command is dropped without a reply, even though 2 would be refused
    // as an argument there.
    EXPECT_EQ(Run("soundtest 2"), "");  // outside the battle screen
    EXPECT_EQ(Run("runreplay"), "");
    CurrentScreenId = kBattleScreenId;
    EXPECT_EQ(Run("soundtest 2"), "arg needs to be 0 to 1");
    EXPECT_EQ(Run("soundtest x"), "arg needs to be 0 to 1");
    EXPECT_EQ(Run("soundtest 1"), "");
    EXPECT_EQ(Run("runreplay"), "Replay running.");
    EXPECT_EQ(resets, 1);
    // The turn counter is reset only after the replay was copied, so the failed run leaves the
    // count at 1.
    replayCopies = false;
    EXPECT_EQ(Run("runreplay"), "Failed to run replay.");
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(Run("loadreplay ..\\..\\x"), "Failed to load replay.");
    EXPECT_EQ(Run("closeconnection"), "There was no open connection.");
    EXPECT_EQ(Run("createsession"), "There is no open connection. Try opentcpip or openipx.");
    // The stub now reports a connection, which turns the refusal round: opening a second one is
    // what fails.
    connected = true;
    EXPECT_EQ(Run("opentcpip"), "A connection was already open. Try closeconnection.");
}

TEST_F(Console, ReplayNamesArePlainNamesInTheReplayFolder)
{
    EXPECT_EQ(Run("loadreplay good.rpl"), "");  // only in the battle screen
    EXPECT_TRUE(loadedReplays.empty());
    CurrentScreenId = kBattleScreenId;
    // Parent folders with either slash, a drive letter and a subfolder are each refused before the
    // loader is called, which the empty list below proves.
    for (const char* bad : {"loadreplay ..\\..\\x", "loadreplay ../x", "loadreplay C:x", "loadreplay a\\b"})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Run(bad), "Failed to load replay.");
    }
    EXPECT_TRUE(loadedReplays.empty());
    // The name ends at the first blank, so "more" is not part of the path. The folder is put in
    // front by the console.
    EXPECT_EQ(Run("loadreplay good.rpl more"), "Replay loaded.");
    ASSERT_EQ(loadedReplays.size(), 1u);
    EXPECT_EQ(loadedReplays[0], std::string(kConsoleReplayFolder) + "good.rpl");
    // Rows outside the window read as empty.
    EXPECT_EQ(ConsoleRowText(16), "");
    EXPECT_EQ(ConsoleRowText(-1), "");
}

TEST_F(Console, FrameRateFromTheTickLength)
{
    // The rate is 1000 divided by the tick's milliseconds: 1000 / 67 is about 14.925. A zero tick
    // is skipped, as it would divide by zero.
    UpdateFps(67);
    EXPECT_NEAR(FramesPerSecond, 14.925f, 0.001f);
    UpdateFps(67);
    EXPECT_NEAR(FramesPerSecond, 14.925f, 0.001f);
    UpdateFps(0);  // a tick of no length leaves the rate
    EXPECT_NEAR(FramesPerSecond, 14.925f, 0.001f);
}

// "createsession" with the turn engine's own hosting: a real session on a free local port.
TEST_F(Console, CreateSessionHostsThroughTheTurnEngine)
{
    const net::Tuning savedTuning = net::GetTuning();
    net::Tuning t = savedTuning;
    t.listenAddress = "127.0.0.1";
    // Port 0 lets the system pick a free port, so the test can't clash with a port in use. The
    // manager's own setting below needs the same value.
    t.defaultPort = 0;
    net::SetTuning(t);
    const HB_Util::RefPtr<AIOptionsC> savedOptions = current_options;
    current_options = HB_Util::RefPtr<AIOptionsC>(new AIOptionsC);
    current_options->player_name = "Ann";
    SAI::CPlayerManager* const savedRoster = SAI::current_player_manager;
    // The roster is local, while the program-wide pointer refers to it. The restore object is
    // declared later and so runs first, putting the old pointer back while the roster still
    // exists.
    SAI::CPlayerManager roster;
    SAI::current_player_manager = &roster;
    roster.CreateDefaultPlayers();
    HB_Net::Init();
    hbtest::OnExit restore{[&]
                           {
                               // The session is closed while the manager still exists, then the
                               // transport stops and the manager goes last.
                               if (HB_Net::GetNetManager()) HB_Net::GetNetManager()->CloseSession();
                               dp_shutdown();
                               HB_Net::Shutdown();
                               SAI::current_player_manager = savedRoster;
                               current_options = savedOptions;
                               net::SetTuning(savedTuning);
                           }};
    HB_Net::GetNetManager()->connectionSettings.port = 0;
    // Gets past the console's refusal for want of a connection. The hook is a stub, so the last
    // check asks the real transport.
    connected = true;
    EXPECT_EQ(Run("createsession"), "Session created.");
    EXPECT_TRUE(dp_is_connected());
}

// "soundtest 1" stops the battle's positional sounds; the music plays on.
TEST_F(Console, SoundTestOneStopsThePositionalSounds)
{
    // This folder hides the fixture's own of the same name for the rest of the test.
    hbtest::TempWorkDir dir;
    dir.Write("data/MUSIC/music0.wav", "wav");
    dir.Write("data/Effects/Snd042.wav", "wav");
    hbtest::FakeScript script;
    install_audio_device(std::make_unique<hbtest::FakeDevice>(script));
    // Guards run in reverse order of declaration: the environment shuts down first, then audio
    // closes and the fake device is removed, while the script it was built on still exists.
    hbtest::OnExit device{[]
                          {
                              close_audio();
                              install_audio_device(nullptr);
                          }};
    ASSERT_TRUE(InitEnvironmentHeadless());
    hbtest::OnExit environment{[] { ShutdownEnvironmentSystem(); }};
    ASSERT_EQ(open_audio(nullptr, 24, "Data\\Music", "Data\\Effects", "", false), 1);
    ASSERT_EQ(play_music("music0.wav"), 1);
    script.ch[0].playing = true;  // the device reports what plays
    std::vector<SoundSlot> slots;
    for (int i = 0; i < 3; ++i)
    {
        const SoundSlot s = play_3d_sound("Snd042.wav", 0, 0, true, false);
        // Of the 24 slots the music holds 0, so positional sounds get 1 to 23.
        ASSERT_TRUE(s >= 1 && s <= 23) << s;
        script.ch[s].playing = true;
        slots.push_back(s);
    }

    CurrentScreenId = kBattleScreenId;
    // Argument 0 is valid but stops nothing, which shows that the silence after "soundtest 1"
    // comes from the argument and not from the command itself.
    EXPECT_EQ(Run("soundtest 0"), "");
    for (SoundSlot s : slots) EXPECT_TRUE(is_sound_slot_playing(s)) << s;
    EXPECT_EQ(Run("soundtest 1"), "");
    for (SoundSlot s : slots) EXPECT_FALSE(is_sound_slot_playing(s)) << s;
    EXPECT_TRUE(is_sound_slot_playing(0));
}
