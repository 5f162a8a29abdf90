// The demo battles played by the computer on both sides over many seeds: who
// wins, how many men each side has left and how many gave themselves up. The
// figures are printed; the test holds that each side wins a quarter of them and
// that beaten men give themselves up in some. The full-size battle, played over
// fewer seeds, is won by each side too, and each of its locations is held by a
// side in some of them. The demo operation's days are played in
// turn, each side's survivors going on to the next: its later days are fought,
// not walked over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Net/net_manager.h"
#include "demodata/demo_scenery.h"
#include "demodata/headless_battle.h"
#include "sai/map_manager.h"
#include "sai/player_manager.h"
#include "sai/sector_map.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/full_group.h"
#include "scenario/saved_forces.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/cover_map.h"
#include "sim/presentation.h"
#include "support/sanitizers.h"
#include "support/test_env.h"
#include "util/options.h"
#include "util/stopwatch.h"

namespace
{
// The time limits of the selection screen's first two settings.
constexpr std::int32_t kFifteenMinutesMs = 900000, kThirtyMinutesMs = 1800000;

struct Outcome
{
    int result[2] = {-1, -1};   // result level by side
    int byForce[2] = {-1, -1};  // the same with no location held by anyone
    int men[2] = {0, 0}, fit[2] = {0, 0}, surrendered[2] = {0, 0};
    std::int32_t endMs = 0;
    int explosive = 0, smoke = 0;               // grenades thrown by either side
    int points[2] = {0, 0}, force[2] = {0, 0};  // victory points held and force values at the end
    // The victory locations in the scenario's order: sector, points and the holder at the end
    // (0 or 1, 2 nobody, -1 fought over).
    static constexpr int kLocations = 8;
    int locations = 0;
    int column[kLocations] = {}, row[kLocations] = {}, worth[kLocations] = {}, holder[kLocations] = {};
    bool between[kLocations] = {};  // two sectors or more from both sides' ground
    // When each side first held each location (game time in ms), -1 never.
    std::int32_t firstHeld[kLocations][2] = {};
    float apart = 0.0f;  // the nearest two men of the two sides when the battle starts
};

// Who holds each victory location, as the sector map scores them.
void ReadHolders(Outcome& o)
{
    const SAI::COwnershipMap* map = SAI::MapManager().GetCurrentMap();
    if (!map) return;
    for (int index : map->victory_locations)
    {
        if (o.locations == Outcome::kLocations || index < 0 || index >= static_cast<int>(map->sectors.size()))
            break;
        const SAI::SectorCell& s = map->sectors[static_cast<std::size_t>(index)];
        int nearest[2] = {1000, 1000};
        for (const SAI::SectorCell& other : map->sectors)
            if (other.owner == 0 || other.owner == 1)
                nearest[other.owner] = std::min(nearest[other.owner],
                                                std::max(std::abs(other.X - s.X), std::abs(other.Y - s.Y)));
        o.between[o.locations] = nearest[0] >= 2 && nearest[1] >= 2;
        o.column[o.locations] = s.X;
        o.row[o.locations] = s.Y;
        o.worth[o.locations] = s.points;
        o.holder[o.locations++] = s.holder;
    }
}

// Stamps the first time each side is seen holding each location.
void NoteFirstHeld(Outcome& o)
{
    const SAI::COwnershipMap* map = SAI::MapManager().GetCurrentMap();
    if (!map) return;
    int i = 0;
    for (int index : map->victory_locations)
    {
        if (i == Outcome::kLocations || index < 0 || index >= static_cast<int>(map->sectors.size())) break;
        const int h = map->sectors[static_cast<std::size_t>(index)].holder;
        if ((h == 0 || h == 1) && o.firstHeld[i][h] < 0) o.firstHeld[i][h] = HB_Util::GameClockNow();
        ++i;
    }
}

// When each side first held each location, in whole seconds.
std::string FirstHeld(const Outcome& o)
{
    std::string text;
    for (int i = 0; i < o.locations; ++i)
    {
        text += std::string(i ? ", " : "") + "(" + std::to_string(o.column[i]) + "," +
                std::to_string(o.row[i]) + ")";
        for (int side = 0; side < 2; ++side)
            text +=
                std::string(side ? " Axis " : " US ") +
                (o.firstHeld[i][side] < 0 ? std::string("-") : std::to_string(o.firstHeld[i][side] / 1000));
    }
    return text;
}

std::string Holders(const Outcome& o)
{
    std::string text;
    for (int i = 0; i < o.locations; ++i)
    {
        const int h = o.holder[i];
        text += std::string(i ? ", " : "") + "(" + std::to_string(o.column[i]) + "," +
                std::to_string(o.row[i]) + ") " +
                (h == 0   ? "US"
                 : h == 1 ? "Axis"
                 : h == 2 ? "nobody"
                          : "fought over");
    }
    return text;
}

// A battle started with the computer on both sides, from its deployment to its end: a side
// beaten (wiped out, routed or surrendered) or the time limit, whose results come from the
// ground held and the forces left.
Outcome PlayToTheEnd(demodata::HeadlessBattle& battle, std::int32_t limitMs = kFifteenMinutesMs)
{
    Outcome o;
    for (int i = 0; i < 2000 && battle.Deploying(); ++i) battle.Tick();
    for (int i = 0; i < current_scenario->soldier_count; ++i)
        if (const soldier* s = get_soldier(i); s && s->kind == SOLDIER_MAN) ++o.men[s->side & 1];
    o.apart = 1.0e9f;
    for (int i = 0; i < current_scenario->soldier_count; ++i)
        for (int j = 0; j < current_scenario->soldier_count; ++j)
        {
            const soldier* a = get_soldier(i);
            const soldier* b = get_soldier(j);
            if (!a || !b || a->side != 0 || b->side != 1) continue;
            const float dx = a->position.x - b->position.x, dz = a->position.z - b->position.z;
            o.apart = std::min(o.apart, std::sqrt(dx * dx + dz * dz));
        }
    for (auto& first : o.firstHeld) first[0] = first[1] = -1;
    while (!current_scenario->decided && HB_Util::GameClockNow() < limitMs)
    {
        battle.Tick();
        NoteFirstHeld(o);
        for (const presentation_record& r : battle_presentation().records())
            if (r.what == presentation_kind::grenade_throw) ++(r.extra == 3 ? o.smoke : o.explosive);
    }
    o.endMs = HB_Util::GameClockNow();
    for (int i = 0; i < current_scenario->soldier_count; ++i)
    {
        const soldier* s = get_soldier(i);
        if (!s || s->kind != SOLDIER_MAN) continue;
        if (s->is_fit() && !s->out_of_action) ++o.fit[s->side & 1];
        if (s->surrender_marker == 6) ++o.surrendered[s->side & 1];
    }
    for (int side = 0; side < 2; ++side) o.points[side] = SAI::MapManager().GetVictoryPoints(side);
    ReadHolders(o);
    for (int slot = 0; slot < current_scenario->group_count; ++slot)
        if (const full_group* g = get_group(slot); g && (g->side == 0 || g->side == 1))
            o.force[g->side] += g->strength;
    for (int p = 0; p < 2; ++p)
    {
        const int side = SAI::current_player_manager->GetPlayerSide(p);
        if (side == 0 || side == 1) o.result[side] = SAI::current_player_manager->GetBattleResult(p);
    }
    // The results again from the forces alone: where they differ, the locations decided the battle.
    SAI::current_player_manager->SetVictoryPointSource(nullptr);
    for (int p = 0; p < 2; ++p)
    {
        const int side = SAI::current_player_manager->GetPlayerSide(p);
        if (side == 0 || side == 1) o.byForce[side] = SAI::current_player_manager->GetBattleResult(p);
    }
    SAI::current_player_manager->SetVictoryPointSource(&SAI::MapVictoryPoints());
    return o;
}

// One battle of the battle folder played to its end. With `coverOnDemand` the battle starts
// without a cached cover map and computes only the cells its men read, with no workers filling
// in the rest and no turn held to compute ahead what its halts and moves may read (the bytes and
// the battle are the same either way): the full-size world's whole map would cost far more than
// the battle, and the cells computed ahead most of it.
Outcome Play(const std::filesystem::path& folder, const std::string& scenario, std::uint32_t seed,
             bool coverOnDemand = false, std::int32_t limitMs = kFifteenMinutesMs)
{
    Outcome o;
    demodata::HeadlessBattle battle(folder, seed, scenario, false);
    // The world a player plays: its houses, trees and objects stand on it.
    if (!demodata::WriteDemoScenery(folder)) return o;
    if (coverOnDemand)
    {
        battle.UseCoverCache(false);
        set_cover_worker_count(0);  // the seed's own process
    }
    battle.EnableComputerPlayers(true);
    if (!battle.Start(scenario, false, seed, true)) return o;
    if (coverOnDemand)
        if (HB_Net::NetManager* engine = HB_Net::GetNetManager())
            engine->SetCoverCheck([](const HB_Net::HostFrame&) { return true; });
    return PlayToTheEnd(battle, limitMs);
}

// Each seed's play in a process of its own (the battle is the process's), `atOnce` at most at
// once, the next started as soon as any one ends; the outcome comes back through a pipe. An
// outcome that does not come back is a default one.
template <class T, class F>
std::vector<T> ForEachSeed(int seeds, F play, int atOnce = 3)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::vector<T> outcomes(static_cast<std::size_t>(seeds));
    struct Child
    {
        pid_t pid;
        int fd, index;
    };
    std::vector<Child> running;
    auto collect = [&](const Child& c)
    {
        T o;
        std::size_t got = 0;
        auto* bytes = reinterpret_cast<char*>(&o);
        while (got < sizeof o)
        {
            const ssize_t n = read(c.fd, bytes + got, sizeof o - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        close(c.fd);
        int status = 0;
        waitpid(c.pid, &status, 0);
        if (got == sizeof o && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            outcomes[static_cast<std::size_t>(c.index)] = o;
    };
    for (int i = 0; i < seeds; ++i)
    {
        if (static_cast<int>(running.size()) >= atOnce)
        {
            // The first whose pipe has its outcome or is closed: a battle that ends early frees
            // its core for the next at once, not after those started before it.
            std::vector<pollfd> ends;
            for (const Child& c : running) ends.push_back({c.fd, POLLIN, 0});
            while (poll(ends.data(), ends.size(), -1) < 0 && errno == EINTR)
            {
            }
            std::size_t done = 0;
            while (done + 1 < ends.size() && ends[done].revents == 0) ++done;
            collect(running[done]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(done));
        }
        int fds[2];
        if (pipe(fds) != 0) break;
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0)
        {
            close(fds[0]);
            int code = 1;
            {
                hbtest::TempWorkDir dir;
                const T o = play(dir.Path() / "b", static_cast<std::uint32_t>(i + 1));
                if (write(fds[1], &o, sizeof o) == static_cast<ssize_t>(sizeof o)) code = 0;
            }
            _exit(code);
        }
        close(fds[1]);
        if (pid < 0)
        {
            close(fds[0]);
            break;
        }
        running.push_back({pid, fds[0], i});
    }
    for (const Child& c : running) collect(c);
    return outcomes;
}

std::vector<Outcome> PlayAll(const std::string& scenario, int seeds, bool coverOnDemand = false,
                             int atOnce = 3, std::int32_t limitMs = kFifteenMinutesMs)
{
    return ForEachSeed<Outcome>(
        seeds,
        [&](const std::filesystem::path& folder, std::uint32_t seed)
        { return Play(folder, scenario, seed, coverOnDemand, limitMs); },
        atOnce);
}

// The demo operation's days (or the campaign's battles) one after the other, as a player goes on
// from each debriefing: the forces that come through a day are saved and fight the next, with the
// day's reinforcements.
constexpr int kOperationDays = 3;

struct Operation
{
    Outcome days[kOperationDays];
    int played = 0;  // days that started
};

// `gameKind` 1 an operation, 2 a campaign; `series` names its folder and first day.
Operation PlayOperation(const std::filesystem::path& folder, std::uint32_t seed, int gameKind = 1,
                        const std::string& series = "River Line")
{
    Operation op;
    demodata::HeadlessBattle battle(folder, seed, series, false);
    if (!demodata::WriteDemoScenery(folder)) return op;
    battle.EnableComputerPlayers(true);
    SAI::CPlayerManager& roster = *SAI::current_player_manager;
    for (int day = 0; day < kOperationDays; ++day)
    {
        const std::string name = day == 0 ? series : series + " " + std::to_string(day + 1);
        // The task-force screen's set-up: the first day from the scenario, later ones from the save.
        battle.BuildWith(
            [&](std::string_view scenario)
            {
                current_options->SetGameKind(gameKind);
                current_options->campaign_folder = series + "\\";
                current_options->save_name = "op";
                current_options->scenario_name = std::string(scenario);
                current_options->saved_game = day > 0;
                if (day > 0)
                {
                    if (roster.LoadPlayers(std::string(current_options->GetSavePath())) != 2) return false;
                    roster.LoadForces(current_options->GetScenarioPath());
                }
                else
                {
                    roster.ClearPlayers();
                    roster.CreateDefaultPlayers();
                    roster.LoadForces(current_options->GetScenarioPath());
                }
                roster.SetupVsComputer();
                return start_battle(scenario);
            });
        // Each battle of a session starts from the session's seed.
        if (!battle.Start(name, false, seed, true)) return op;
        op.days[day] = PlayToTheEnd(battle);
        ++op.played;
        current_scenario->finish();
        roster.EndBattle();
        if (!save_forces(*current_options, roster, *current_scenario)) return op;
        end_battle();
    }
    return op;
}
}  // namespace

TEST(Balance, EachSideWinsTheDemoBattles)
{
#if HB_ADDRESS_SANITIZER || HB_THREAD_SANITIZER
    GTEST_SKIP() << "the balance is the data's, measured in the normal build (forty battles)";
#endif
    // Twenty seeds a battle: each side wins at least five of each (HB_BALANCE_SEEDS sets another
    // count, and the least share of wins stays a quarter).
    const char* seedsText = std::getenv("HB_BALANCE_SEEDS");
    const int seeds = seedsText ? std::max(1, std::atoi(seedsText)) : 20;
    const int leastWins = std::max(1, seeds / 4);
    // The small battles of the battle folder; the full-size "Hedgerows" has a test of its own.
    int surrendersInAll = 0, explosiveInAll = 0, smokeInAll = 0;
    for (const std::string scenario : {"Crossroads", "Village Church"})
    {
        int wins[2] = {0, 0}, surrenders[2] = {0, 0}, draws = 0;
        const std::vector<Outcome> outcomes = PlayAll(scenario, seeds);
        for (int seed = 1; seed <= seeds; ++seed)
        {
            const Outcome& o = outcomes[static_cast<std::size_t>(seed - 1)];
            ASSERT_GT(o.men[0], 0) << scenario << " seed " << seed << " did not start";
            std::printf(
                "%s seed %2d: result levels %d %d, men left %d of %d and %d of %d, surrendered %d and %d, "
                "%d s\n",
                scenario.c_str(), seed, o.result[0], o.result[1], o.fit[0], o.men[0], o.fit[1], o.men[1],
                o.surrendered[0], o.surrendered[1], o.endMs / 1000);
            std::printf("%s seed %2d: victory points %d and %d, locations held at the end: %s\n",
                        scenario.c_str(), seed, o.points[0], o.points[1], Holders(o).c_str());
            for (int side = 0; side < 2; ++side)
            {
                if (o.result[side] >= 3) ++wins[side];
                surrenders[side] += o.surrendered[side];
            }
            if (o.result[0] < 3 && o.result[1] < 3) ++draws;
        }
        std::printf(
            "%s: the Allies won %d, the Axis won %d, %d drawn, of %d; men who surrendered: %d and %d\n",
            scenario.c_str(), wins[0], wins[1], draws, seeds, surrenders[0], surrenders[1]);
        EXPECT_GE(wins[0], leastWins) << scenario;
        EXPECT_GE(wins[1], leastWins) << scenario;
        surrendersInAll += surrenders[0] + surrenders[1];
        for (const Outcome& o : outcomes)
        {
            explosiveInAll += o.explosive;
            smokeInAll += o.smoke;
        }
    }
    // A squad broken within reach of the enemy and out of reach of its friends surrenders; the
    // battles bring the sides that close.
    EXPECT_GT(surrendersInAll, 0) << "no man surrendered in any battle";
    // Men ordered to attack a group within a grenade's reach throw their grenades (the computer
    // orders the attack when its men come that close); men in contact lay smoke.
    std::printf("grenades thrown: %d explosive, %d smoke\n", explosiveInAll, smokeInAll);
    EXPECT_GT(explosiveInAll, 0) << "no explosive grenade was thrown in any battle";
    EXPECT_GT(smokeInAll, 0) << "no smoke grenade was thrown in any battle";
}

TEST(Balance, EachSideWinsTheFullSizeBattle)
{
#if HB_ADDRESS_SANITIZER || HB_THREAD_SANITIZER
    GTEST_SKIP() << "the balance is the data's, measured in the normal build (eight full-size battles)";
#endif
    // Eight seeds of "Hedgerows", about 280 men on the bocage world 1,440 units wide, at the
    // selection screen's 30-minute setting, each about a minute and a half of one core, most of it
    // the cover cells its men read, as many at once as the machine has cores: each side wins at
    // least one (HB_BALANCE_SEEDS sets another count). The computer's task forces go for the locations only
    // after ten minutes of battle: at 15 minutes they had five minutes for them, and the locations
    // were held at the end of 34 of 80 places in sixteen seeds. Eight 30-minute battles are 240
    // minutes of battle where twelve at 15 minutes were 180, in one round on eight cores: a second
    // round of four took longer than the first beside the run's other programs.
    const char* seedsText = std::getenv("HB_BALANCE_SEEDS");
    const int seeds = seedsText ? std::max(1, std::atoi(seedsText)) : 8;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const std::vector<Outcome> outcomes =
        PlayAll("Hedgerows", seeds, true, std::max(3, cores), kThirtyMinutesMs);
    int wins[2] = {0, 0}, draws = 0, beforeTime = 0, byLocations = 0, held[Outcome::kLocations] = {};
    for (int seed = 1; seed <= seeds; ++seed)
    {
        const Outcome& o = outcomes[static_cast<std::size_t>(seed - 1)];
        ASSERT_GT(o.men[0], 0) << "seed " << seed << " did not start";
        std::printf(
            "Hedgerows seed %2d: result levels %d %d, men left %d of %d and %d of %d, victory points %d "
            "and %d, force values %d and %d (by force alone %d %d), %d s\n",
            seed, o.result[0], o.result[1], o.fit[0], o.men[0], o.fit[1], o.men[1], o.points[0], o.points[1],
            o.force[0], o.force[1], o.byForce[0], o.byForce[1], o.endMs / 1000);
        std::printf("Hedgerows seed %2d: locations held at the end: %s\n", seed, Holders(o).c_str());
        std::printf("Hedgerows seed %2d: first held (s): %s\n", seed, FirstHeld(o).c_str());
        for (int side = 0; side < 2; ++side)
            if (o.result[side] >= 3) ++wins[side];
        if (o.result[0] < 3 && o.result[1] < 3) ++draws;
        for (int i = 0; i < o.locations; ++i)
            if (o.holder[i] == 0 || o.holder[i] == 1) ++held[i];
        if (o.endMs < kThirtyMinutesMs) ++beforeTime;
        if (o.result[0] != o.byForce[0]) ++byLocations;
    }
    std::printf(
        "Hedgerows: the Allies won %d, the Axis won %d, %d drawn, of %d; %d decided before time, %d "
        "decided otherwise than by the forces alone\n",
        wins[0], wins[1], draws, seeds, beforeTime, byLocations);
    EXPECT_GE(wins[0], 1);
    EXPECT_GE(wins[1], 1);
    // The battle is fought over its locations: each is held by a side at the end of a third of the
    // battles or more, and each of those between the lines of half or more (the computer once
    // deployed from one end of its line and went to nobody's ground in almost none).
    const Outcome& first = outcomes.front();
    int between = 0;
    for (int i = 0; i < first.locations; ++i)
    {
        std::printf("Hedgerows: the location at (%d,%d)%s was held at the end of %d of %d\n", first.column[i],
                    first.row[i], first.between[i] ? ", between the lines," : "", held[i], seeds);
        const int least = first.between[i] ? (seeds + 1) / 2 : (seeds + 2) / 3;
        EXPECT_GE(held[i], least) << "(" << first.column[i] << "," << first.row[i] << ")";
        between += first.between[i] ? 1 : 0;
    }
    EXPECT_GE(between, 2);
    // Both sides go for the locations, the eastern farm beside the Allied line too (while one side's
    // objective barred the other side's task forces from it, the farm was held in one battle of
    // sixteen): each side holds some location at some time of most battles.
    int reached[2] = {0, 0};
    for (const Outcome& o : outcomes)
        for (int side = 0; side < 2; ++side)
        {
            bool any = false;
            for (int i = 0; i < o.locations; ++i) any = any || o.firstHeld[i][side] >= 0;
            reached[side] += any ? 1 : 0;
        }
    for (int i = 0; i < first.locations; ++i)
    {
        int taken[2] = {0, 0}, either = 0;
        for (const Outcome& o : outcomes)
        {
            for (int side = 0; side < 2; ++side) taken[side] += o.firstHeld[i][side] >= 0 ? 1 : 0;
            either += (o.firstHeld[i][0] >= 0 || o.firstHeld[i][1] >= 0) ? 1 : 0;
        }
        std::printf(
            "Hedgerows: the location at (%d,%d) was held at some time in %d of %d, by the Allies in %d, "
            "by the Axis in %d\n",
            first.column[i], first.row[i], either, seeds, taken[0], taken[1]);
    }
    for (int side = 0; side < 2; ++side)
        EXPECT_GE(2 * reached[side], seeds) << "side " << side << " held a location in " << reached[side];
}

// Each seed plays the series' three days in turn (HB_BALANCE_SEEDS sets another count than ten).
// On every day the sides deploy apart, and each side wins at least one in ten of each day;
// `leastShare` holds each later day's force of a side to a share of the other's men.
void CheckSeries(int gameKind, const std::string& series, const int (&leastShare)[kOperationDays][2][2],
                 const int (&leastMen)[2])
{
    const char* seedsText = std::getenv("HB_BALANCE_SEEDS");
    const int seeds = seedsText ? std::max(1, std::atoi(seedsText)) : 10;
    const std::vector<Operation> ops =
        ForEachSeed<Operation>(seeds, [&](const std::filesystem::path& folder, std::uint32_t seed)
                               { return PlayOperation(folder, seed, gameKind, series); });
    int axisWins[kOperationDays] = {}, usWins[kOperationDays] = {};
    for (int seed = 1; seed <= seeds; ++seed)
    {
        const Operation& op = ops[static_cast<std::size_t>(seed - 1)];
        ASSERT_EQ(op.played, kOperationDays) << series << " seed " << seed << " did not play every day";
        for (int day = 0; day < kOperationDays; ++day)
        {
            const Outcome& o = op.days[day];
            std::printf(
                "%s seed %2d day %d: %d US men against %d Axis, %.0f units apart, result levels %d %d, men "
                "left %d and %d, %d s; locations held at the end: %s\n",
                series.c_str(), seed, day + 1, o.men[0], o.men[1], o.apart, o.result[0], o.result[1],
                o.fit[0], o.fit[1], o.endMs / 1000, Holders(o).c_str());
            if (o.result[0] >= 3) ++usWins[day];
            if (o.result[1] >= 3) ++axisWins[day];
            // Out of a short rush: a player has time to give his orders.
            EXPECT_GE(o.apart, 60.0f) << series << " seed " << seed << " day " << day + 1;
            // Whatever a side lost before, its later days bring it a force to fight with.
            for (int side = 0; side < 2 && day > 0; ++side)
            {
                EXPECT_GE(o.men[side], leastMen[side])
                    << series << " seed " << seed << " day " << day + 1 << " side " << side;
            }
            for (int side = 0; side < 2; ++side)
            {
                const int(&share)[2] = leastShare[day][side];
                EXPECT_GE(share[1] * o.men[side], share[0] * o.men[1 - side])
                    << series << " seed " << seed << " day " << day + 1 << ": side " << side << " fields "
                    << o.men[side] << " men against " << o.men[1 - side];
            }
        }
    }
    const int leastWins = std::max(1, seeds / 10);
    for (int day = 0; day < kOperationDays; ++day)
    {
        std::printf("%s day %d: the Allies won %d, the Axis won %d, of %d\n", series.c_str(), day + 1,
                    usWins[day], axisWins[day], seeds);
        EXPECT_GE(usWins[day], leastWins) << series << " day " << day + 1;
        EXPECT_GE(axisWins[day], leastWins) << series << " day " << day + 1;
    }
}

TEST(Balance, TheOperationsLaterDaysAreFought)
{
#if HB_ADDRESS_SANITIZER || HB_THREAD_SANITIZER
    GTEST_SKIP() << "the balance is the data's, measured in the normal build (thirty battles)";
#endif
    // The Allies come to the later days with their survivors and reinforcements; each later day
    // brings the Axis nearly as many men, whatever it lost before: four fifths of the Allies on the
    // second day, two thirds on the third, against up to fifty.
    constexpr int kLeastShare[kOperationDays][2][2] = {{{0, 1}, {0, 1}}, {{0, 1}, {4, 5}}, {{0, 1}, {2, 3}}};
    CheckSeries(1, "River Line", kLeastShare, {18, 20});
}

TEST(Balance, TheCampaignsLaterBattlesAreFought)
{
#if HB_ADDRESS_SANITIZER || HB_THREAD_SANITIZER
    GTEST_SKIP() << "the balance is the data's, measured in the normal build (thirty battles)";
#endif
    // The campaign's battles played in turn as if each led to the next: a side beaten in one
    // battle still comes to the next with twenty men or more, and a third of the other's.
    constexpr int kLeastShare[kOperationDays][2][2] = {{{0, 1}, {0, 1}}, {{1, 3}, {1, 3}}, {{1, 3}, {1, 3}}};
    CheckSeries(2, "Village Road", kLeastShare, {20, 20});
}
