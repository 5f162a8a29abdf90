#include "app/console.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Net/dp8/dp_transport.h"
#include "Net/net_manager.h"
#include "app/app_state.h"
#include "platform/kit/draw/engine.h"
#include "platform/kit/random.h"
#include "platform/sys/path.h"
#include "scenario/battle_world.h"
#include "scenario/facts.h"
#include "scenario/scenario.h"
#include "scenario/scenario_files.h"
#include "scenario/soldier.h"
#include "scenario/team.h"
#include "ui/screen_id.h"
#include "view/environment.h"
#include "view/sound_effects.h"

std::int32_t ShowFrameRate = 0;
float FramesPerSecond = 0.0f;
float TreeFadeMinimum = 0.02f;

namespace
{
constexpr int kColumns = 80;
constexpr int kRows = 16;
constexpr std::size_t kPrintfLimit = 127;

// Rows keep a terminator beyond the last column, so a full row still reads as text.
struct TextWindow
{
    std::array<std::array<char, kColumns + 1>, kRows> grid{};
    int column = 0;
    int row = 0;

    void clear()
    {
        for (auto& r : grid) r.fill('\0');
        column = 0;
        row = 0;
    }
    void next_row()
    {
        column = 0;
        if (++row < kRows) return;
        for (int r = 1; r < kRows; ++r)
            grid[static_cast<std::size_t>(r - 1)] = grid[static_cast<std::size_t>(r)];
        grid[kRows - 1].fill('\0');
        row = kRows - 1;
    }
    void put(char c)
    {
        auto& line = grid[static_cast<std::size_t>(row)];
        if (c == '\n' || c == '\r')
        {
            line[static_cast<std::size_t>(column)] = '\0';
            next_row();
            return;
        }
        if (c == 127) return;
        line[static_cast<std::size_t>(column)] = c;
        if (++column >= kColumns) next_row();
    }
};

bool windowExists = false;
TextWindow window;

// --- default hooks: the turn engine and the transport ---
bool DefaultIsConnected()
{
    return dp_is_connected();
}
bool DefaultOpenTransport()
{
    return dp_startup(nullptr);
}
void DefaultCloseSession()
{
    if (HB_Net::NetManager* engine = HB_Net::GetNetManager()) engine->CloseSession();
}
bool DefaultHostSession()
{
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    return engine && engine->HostSession();
}
bool DefaultLoadReplay(std::string_view path)
{
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    return engine && engine->replay.Load(path);
}
bool DefaultSaveReplay(std::string_view path)
{
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    return engine && engine->replay.Save(path);
}
bool DefaultCopyReplay()
{
    HB_Net::NetManager* engine = HB_Net::GetNetManager();
    if (!engine) return false;
    engine->RunReplay();
    return true;
}
void DefaultResetTurnCounter()
{
    if (HB_Net::NetManager* engine = HB_Net::GetNetManager()) engine->ResetTurnCounter();
}
void DefaultStopSounds()
{
    EnvironmentObjects env;
    GetEnvironmentObjects(env);
    if (!env.soundEffects) return;
    // The positional slots only; the music slot 0 plays on.
    for (SoundSlot slot = 1; slot <= 23; ++slot) env.soundEffects->StopSound(slot);
}
// The skirt is the application's; without its hook the command changes nothing.
void DefaultShowSkirt(bool) {}

const ConsoleHooks kDefaultHooks{&DefaultIsConnected, &DefaultOpenTransport,    &DefaultCloseSession,
                                 &DefaultHostSession, &DefaultLoadReplay,       &DefaultSaveReplay,
                                 &DefaultCopyReplay,  &DefaultResetTurnCounter, &DefaultStopSounds,
                                 &DefaultShowSkirt};
ConsoleHooks mergedHooks = kDefaultHooks;
const ConsoleHooks* hooks = &mergedHooks;
const ConsoleHooks* installedHooks = nullptr;

bool InBattleScreen()
{
    return CurrentScreenId == kBattleScreenId;
}

// The first blank-free word of an argument.
std::string FirstWord(std::string_view arg)
{
    const std::size_t end = arg.find(' ');
    return std::string(arg.substr(0, end));
}

// A replay named on the console: a plain name inside the replay folder.
bool ReplayPath(std::string_view arg, std::string& path)
{
    const std::string name = FirstWord(arg);
    if (!sys::IsPlainName(name)) return false;
    path = std::string(kConsoleReplayFolder) + name;
    return true;
}

using Handler = void (*)(const char* arg);

void CmdHelp(const char*);

void CmdFps(const char* arg)
{
    if (arg)
        ShowFrameRate = std::strcmp(arg, "on") == 0 ? 1 : 0;
    else
        ConsolePrintf("fps: %s\n", ShowFrameRate ? "on" : "off");
}

void CmdSaveScen(const char* arg)
{
    if (!arg) return;
    const std::string name = FirstWord(arg);
    if (!write_custom_battle(name)) ConsolePrintf("Failed to save %s.\n", name.c_str());
}

void CmdAddJoe(const char* arg)
{
    int teamSlot = -1, count = 1, weapon = -1;
    if (!arg || std::sscanf(arg, "%d %d %d ", &teamSlot, &count, &weapon) < 1) teamSlot = -1;
    scenario* battle = current_scenario.Get();
    if (!battle || teamSlot < 0 || teamSlot >= battle->team_count || !get_team(teamSlot))
    {
        ConsolePrintf("Not a valid team \n");
        return;
    }
    if (count > 11)
    {
        ConsolePrintf("Trying to add to many members \n");
        return;
    }
    if (weapon != -1 && weapon > 15)
    {
        ConsolePrintf("Not a valid Weapon Type \n");
        return;
    }
    unit_model_flag = false;
    team* t = get_team(teamSlot);
    for (int i = 0; i < count; ++i)
    {
        // A man the team cannot take would stand in the battle without a team.
        if (t->member_count >= team::kMaxMembers)
        {
            ConsolePrintf("Trying to add to many members \n");
            return;
        }
        const int slot = battle->new_soldier(1000, false);
        if (slot < 0)
        {
            ConsolePrintf("No room for more soldiers \n");
            return;
        }
        if (t->add_soldier(slot, nullptr, kit::Random) < 0)
        {
            ConsolePrintf("Trying to add to many members \n");
            return;
        }
        soldier* s = get_soldier(slot);
        if (s->side >= 0 && s->side < 4) side_soldier_lists[s->side].append(s);
        s->start_animation(208);
        world_point point{t->centre.x + 5.0f, t->centre.y, t->centre.z + 5.0f};
        PlaceOnTerrain(point);
        s->find_cover_cell(point, s->cover_search_size, s->cover_facing, 0);
        s->set_pose(point, s->cover_facing);
        if (weapon != -1)
        {
            // Any weapon value gives the unarmed animations of side 0.
            s->anim_weapon_class = 0;
            s->anim_weapon_id = 1001;
        }
    }
}

void CmdLoadReplay(const char* arg)
{
    if (!InBattleScreen() || !arg) return;
    std::string path;
    ConsolePrintf(ReplayPath(arg, path) && hooks->loadReplay(path) ? "Replay loaded.\n"
                                                                   : "Failed to load replay.\n");
}

void CmdSaveReplay(const char* arg)
{
    if (!InBattleScreen() || !arg) return;
    std::string path;
    ConsolePrintf(ReplayPath(arg, path) && hooks->saveReplay(path) ? "Replay saved.\n"
                                                                   : "Failed to save replay.\n");
}

void CmdRunReplay(const char*)
{
    if (!InBattleScreen()) return;
    if (!hooks->copyReplay())
    {
        ConsolePrintf("Failed to run replay.\n");
        return;
    }
    hooks->resetTurnCounter();
    ConsolePrintf("Replay running.\n");
}

void CmdSoundTest(const char* arg)
{
    if (!InBattleScreen() || !arg) return;
    char* end = nullptr;
    long value = std::strtol(arg, &end, 10);
    if (end == arg) value = -1;
    if (value == 1)
        hooks->stopSounds();
    else if (value != 0)
        ConsolePrintf("arg needs to be 0 to 1\n");
}

void CmdOpenTcpip(const char*)
{
    if (hooks->isConnected())
    {
        ConsolePrintf("A connection was already open. Try closeconnection.\n");
        return;
    }
    ConsolePrintf(hooks->openTransport() ? "TCPIP connection open.\n" : "Failed to open TCPIP connection.\n");
}

void CmdCloseConnection(const char*)
{
    if (!hooks->isConnected())
    {
        ConsolePrintf("There was no open connection.\n");
        return;
    }
    hooks->closeSession();
    ConsolePrintf("Connection closed.\n");
}

void CmdCreateSession(const char*)
{
    if (!hooks->isConnected())
    {
        ConsolePrintf("There is no open connection. Try opentcpip or openipx.\n");
        return;
    }
    ConsolePrintf(hooks->hostSession() ? "Session created.\n" : "Failed to create session.\n");
}

void CmdTreeT(const char* arg)
{
    if (!arg) return;
    float value = 0.1f;  // what an argument that is no number gives
    std::sscanf(arg, "%f", &value);
    if (value >= 0.001f && value <= 1.0f)
        TreeFadeMinimum = value;
    else
        ConsolePrintf("Value entered not in 0.001 to 1.0 range\n");
}

void CmdTreeD(const char* arg)
{
    if (!arg) return;
    float value = 0.0f;
    if (std::sscanf(arg, "%f", &value) == 1 && value >= 1.0f && value <= 200.0f)
        TreeFadeRadiusSq = value * value;
    else
        ConsolePrintf("Value enter not in 1.0f to 100.0f range\n");
}

void CmdSkirt(const char* arg)
{
    if (arg) hooks->showSkirt(std::strcmp(arg, "on") == 0);
}

void CmdRocks(const char* arg)
{
    if (arg) ExplosionDebris = std::strcmp(arg, "on") == 0 ? 1 : 0;
}

struct ConsoleCommand
{
    const char* name;
    Handler handler;
    bool fromFile;  // harmless enough to run from a scenario file
};

const ConsoleCommand kCommands[] = {
    {"help", &CmdHelp, false},
    {"fps", &CmdFps, true},
    {"save_scen", &CmdSaveScen, false},
    {"addjoe", &CmdAddJoe, true},
    {"loadreplay", &CmdLoadReplay, false},
    {"savereplay", &CmdSaveReplay, false},
    {"runreplay", &CmdRunReplay, false},
    {"soundtest", &CmdSoundTest, false},
    {"opentcpip", &CmdOpenTcpip, false},
    {"closeconnection", &CmdCloseConnection, false},
    {"createsession", &CmdCreateSession, false},
    {"treet", &CmdTreeT, true},
    {"treed", &CmdTreeD, true},
    {"skirt", &CmdSkirt, true},
    {"rocks", &CmdRocks, true},
    {"", nullptr, false},
};

void CmdHelp(const char*)
{
    std::size_t longest = 0;
    for (const ConsoleCommand* c = kCommands; c->handler; ++c)
        longest = std::max(longest, std::strlen(c->name));
    const int width = static_cast<int>((longest + 4) / 4 * 4);
    int column = 0;
    for (const ConsoleCommand* c = kCommands; c->handler; ++c)
    {
        ConsolePrintf("%-*s", width, c->name);
        column += width;
        if (column + width >= kColumns - 2)
        {
            ConsolePrintf("\n");
            column = 0;
        }
    }
    ConsolePrintf("\n");
}

}  // namespace

const ConsoleHooks* SetConsoleHooks(const ConsoleHooks* newHooks)
{
    const ConsoleHooks* previous = installedHooks;
    installedHooks = newHooks;
    // A hook left null keeps its default.
    mergedHooks = kDefaultHooks;
    if (newHooks)
    {
        auto take = [](auto& to, auto from)
        {
            if (from) to = from;
        };
        take(mergedHooks.isConnected, newHooks->isConnected);
        take(mergedHooks.openTransport, newHooks->openTransport);
        take(mergedHooks.closeSession, newHooks->closeSession);
        take(mergedHooks.hostSession, newHooks->hostSession);
        take(mergedHooks.loadReplay, newHooks->loadReplay);
        take(mergedHooks.saveReplay, newHooks->saveReplay);
        take(mergedHooks.copyReplay, newHooks->copyReplay);
        take(mergedHooks.resetTurnCounter, newHooks->resetTurnCounter);
        take(mergedHooks.stopSounds, newHooks->stopSounds);
        take(mergedHooks.showSkirt, newHooks->showSkirt);
    }
    return previous;
}

bool ConsoleStart()
{
    window.clear();
    windowExists = true;
    window.row = kRows - 1;
    const std::uint32_t version = kit::Version();
    ConsolePrintf("RenderWare V%d.%d%d started.\n", static_cast<int>((version >> 8) & 0xFF),
                  static_cast<int>((version >> 4) & 0xF), static_cast<int>(version & 0xF));
    return true;
}

bool ConsoleStop()
{
    windowExists = false;
    window.clear();
    return true;
}

void ConsoleRender() {}

void ConsolePrintf(const char* format, ...)
{
    char text[kPrintfLimit + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!windowExists) return;
    for (const char* p = text; *p; ++p) window.put(*p);
}

void ExecuteConsoleLine(std::string_view line, bool fromFile)
{
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return;
    const std::size_t end = line.find(' ', start);
    const std::string word(
        line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    std::string argument;
    const bool hasArgument = end != std::string_view::npos && end + 1 < line.size();
    if (hasArgument) argument = std::string(line.substr(end + 1));
    for (const ConsoleCommand* c = kCommands; c->handler; ++c)
    {
        if (word != c->name) continue;
        if (fromFile && !c->fromFile)
        {
            ConsolePrintf("Not allowed here: <%s>\n", word.c_str());
            return;
        }
        c->handler(hasArgument ? argument.c_str() : nullptr);
        return;
    }
    ConsolePrintf("Unknown: <%s>\n", word.c_str());
}

void RunConsoleLines()
{
    // A command may read a scenario; run over a copy of the list.
    const std::vector<std::string> lines = ConsoleLines.lines;
    for (const std::string& line : lines) ExecuteConsoleLine(line, true);
}

void UpdateFps(std::int32_t milliseconds)
{
    // From the tick length itself: a running float total stops growing after days.
    if (milliseconds > 0) FramesPerSecond = 1000.0f / static_cast<float>(milliseconds);
}

std::string ConsoleRowText(int row)
{
    if (!windowExists || row < 0 || row >= kRows) return std::string();
    return std::string(window.grid[static_cast<std::size_t>(row)].data());
}

int ConsoleCursorColumn()
{
    return window.column;
}

int ConsoleCursorRow()
{
    return window.row;
}
