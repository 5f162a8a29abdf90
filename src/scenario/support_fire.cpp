/*
 * Turns a support order into a timed series of speech, sounds and shots, and later carries them
 * out. An order checks the player's counter and the target, draws scatter and timing, queues the
 * entries through queue_support_round and then uses up one counter. fire_due_support_rounds takes
 * entries off the heap's top while their delay has passed, presents the sounds and gives each
 * shot, with the nearest unit, to impact. The counters and the queue belong to the scenario; the
 * hooks pointer is shared by the whole process. The draws and their order are part of the result,
 * so adding, dropping or moving one changes everything drawn after it.
 */
#include "scenario/support_fire.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "Net/orders.h"
#include "env/world/smokes.h"
#include "env/world/world_environment.h"
#include "sai/player_manager.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_world.h"
#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/combat.h"
#include "sim/distances.h"
#include "sim/presentation.h"
#include "sim/terrain_grid.h"
#include "util/archive.h"
#include "util/grid_bounds.h"
#include "util/random.h"

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kScenarioLink = 6;
constexpr int kArtilleryFirst = 0, kArtilleryLast = 3, kNaval = 4, kAirFirst = 5, kAirLast = 8;
constexpr std::int32_t kArtillerySpeech = 27, kAirSpeech = 29, kNavalSpeech = 31;
constexpr std::int32_t kFighterSound = 602, kBomberSound = 601;

// Borrowed, not owned: an installed set has to stay alive until another call to
// set_support_fire_hooks replaces it.
const support_fire_hooks* hooks = nullptr;

// The battle's terrain grid bounds: (coordinate - origin) x 0.4 inside W and H.
// The height is not tested: the grids sit where the world puts them, and a
// point is scattered at height 0 before it is put on the ground.
bool on_battlefield(const world_point& p)
{
    if (hooks && hooks->on_battlefield) return hooks->on_battlefield(p);
    const terrain_grid* grid = battle_terrain_grid();
    if (!grid) return false;
    // The factor makes one cell 2.5 world units wide: a point 10 units past the origin gives 4,
    // which is inside only when the grid has at least 5 cells that way. A NaN fails the
    // comparisons and counts as outside.
    const float gx = (p.x - TerrainGridBounds.originX) * 0.4f;
    const float gz = (p.z - TerrainGridBounds.originZ) * 0.4f;
    return gx >= 0.0f && gz >= 0.0f && gx < static_cast<float>(grid->width()) &&
           gz < static_cast<float>(grid->depth());
}

float ground_height(float x, float z)
{
    if (hooks && hooks->ground_height) return hooks->ground_height(x, z);
    return battle_ground_height(x, z);
}

void add_smoke_marker(const world_point& p)
{
    if (hooks && hooks->add_smoke_marker) return hooks->add_smoke_marker(p);
    if (SmokeController* smokes = GetWorldObjects().smokes)
        smokes->AddSmoke(20, p.x, p.y, p.z, 15.0f, 20, 5.0f, 10.0f, 4);
}

void impact(std::int32_t weaponRow, std::int32_t ammoType, const world_point& p, soldier* unit)
{
    if (hooks && hooks->impact) return hooks->impact(weaponRow, ammoType, p, unit);
    support_round round;
    round.weapon_row = weaponRow;
    round.ammo = ammoType;
    round.point = p;
    round.unit_hit = unit;
    support_fire_impact(round);
}

float draw_unit()
{
    // One draw per call, in steps of 0.001; a non-negative draw gives 0 to 0.999, so 1 itself is
    // not reached.
    return static_cast<float>(HB_Util::rand() % 1000) * 0.001f;
}

bool finite(const world_point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The player count the counters serve: the roster's, never more than the two rows.
int players()
{
    const SAI::CPlayerManager* roster = SAI::current_player_manager;
    return roster ? std::clamp(roster->GetPlayerCount(), 0, 2) : 0;
}

int side_of(int player)
{
    const SAI::CPlayerManager* roster = SAI::current_player_manager;
    return roster ? roster->GetPlayerSide(player) : -1;
}

// Side 0 takes the first key and every other value, -1 included, the second. Callers that must
// refuse an unknown side test it themselves, as air_pattern does, and treat a negative row as no
// weapon.
int weapon_of(std::int32_t usKey, std::int32_t geKey, int side)
{
    return find_weapon_row(side == 0 ? usKey : geKey);
}

bool weapon_row_valid(int row)
{
    return Weapon_data_base && row >= 0 && row < Weapon_data_base->count;
}

// The frame of one air strike, filled once by order_air_support and shared by its patterns, so
// that they all lie on the same run and the same clock.
struct strike_geometry
{
    world_point aim;
    float dx, dz;  // along the run
    float px, pz;  // across it
    std::int32_t side;
    // Base delay of the strike, 10000 to 14999; shots are timed before or after it by their place
    // along the run.
    std::uint32_t t;
};

// Puts a pattern shot on the ground and queues it; a point off the battlefield is skipped.
bool queue_pattern_shot(scenario& sc, float x, float z, std::uint32_t delay, int row, int ammo)
{
    world_point p{x, 0.0f, z};
    // A skipped point returns true: missing the battlefield is an expected outcome of scatter and
    // must not make the whole order report failure.
    if (!on_battlefield(p)) return true;
    p.y = ground_height(p.x, p.z);
    return sc.queue_support_round(p, delay, row, ammo, -1, -1);
}

// Queues one shot pattern around the aim point: 1 is 16 pairs along the run, 2 is four staggered
// shots, 3 a single shot, anything else eleven shots in a zigzag. It draws nothing at random.
// False means the side or weapon row was missing, or the queue refused a shot; shots already
// queued stay.
bool air_pattern(scenario& sc, int pattern, const strike_geometry& g)
{
    int row = -1, ammo = 1;
    switch (pattern)
    {
        case 1:
            if (g.side != 0 && g.side != 1) return false;
            row = weapon_of(1038, 12065, g.side);
            ammo = 0;
            break;
        case 2:
            if (g.side != 0 && g.side != 1) return false;
            row = weapon_of(1039, 12066, g.side);
            ammo = g.side == 0 ? 2 : 0;
            break;
        default:
            row = find_weapon_row(1004);
            ammo = 1;
            break;
    }
    if (row < 0) return false;
    bool ok = true;
    const auto at = [&](float f) { return std::pair{g.aim.x + f * g.dx, g.aim.z + f * g.dz}; };
    const auto later = [&](float f, int extra)
    {
        // Summed as signed 64-bit because f may be negative. With a base of 10000 and extra 6000,
        // f = -45 gives 10000 - 5625 + 6000 = 10375, and f = 55 gives 22875, so the shots walk
        // along the run at 125 of delay per unit.
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(g.t) +
                                          static_cast<std::int64_t>(125 * f) + extra);
    };
    if (pattern == 1)
    {
        for (int f = -15; f <= 15; f += 2)
        {
            const auto [bx, bz] = at(static_cast<float>(f));
            // Two shots with the same delay, 1.5 units to either side. The queue call stands left
            // of "&& ok" here and below, so one refused shot does not keep the later ones from
            // being queued.
            for (float s : {1.5f, -1.5f})
                ok = queue_pattern_shot(sc, bx + s * g.px, bz + s * g.pz, later(static_cast<float>(f), 2000),
                                        row, ammo) &&
                     ok;
        }
    }
    else if (pattern == 2)
    {
        const int fs[4] = {-6, -2, 2, 6};
        const float ss[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
        for (int i = 0; i < 4; ++i)
        {
            // The signs alternate, so the shots land 2.5 units to one side and then the other;
            // with a base of 10000 their delays run from 13250 to 14750.
            const auto [bx, bz] = at(static_cast<float>(fs[i]));
            ok = queue_pattern_shot(sc, bx + ss[i] * 2.5f * g.px, bz + ss[i] * 2.5f * g.pz,
                                    later(static_cast<float>(fs[i]), 4000), row, ammo) &&
                 ok;
        }
    }
    else if (pattern == 3)
    {
        ok = queue_pattern_shot(sc, g.aim.x, g.aim.z, g.t + 6000, row, ammo);
    }
    else
    {
        float s = -1.0f;
        // Eleven steps from -45 to 55, the side flipping after each, 5 units off the line.
        for (int f = -45; f <= 55; f += 10, s = -s)
        {
            const auto [bx, bz] = at(static_cast<float>(f));
            ok = queue_pattern_shot(sc, bx + s * 5.0f * g.px, bz + s * 5.0f * g.pz,
                                    later(static_cast<float>(f), 6000), row, ammo) &&
                 ok;
        }
    }
    return ok;
}

// What sets an artillery strike apart from a naval one; gun_salvos holds the shared course.
// salvoStep is added after the step of the fourth shot, so salvos start 4 * shotStep + salvoStep
// apart: 4000 for artillery, 3300 for naval fire.
struct gun_strike
{
    int row;
    std::uint32_t baseDelay;
    std::int32_t speech;
    float centreScatter, shotScatter;
    std::uint32_t shotStep, salvoStep;
};

// The salvos of an artillery or naval strike, after the smoke marker.
bool gun_salvos(scenario& sc, const world_point& target, std::int32_t side, const gun_strike& s)
{
    // Three to five salvos. This draw comes before the one for the start time.
    const int salvos = HB_Util::rand() % 3 + 3;
    std::uint32_t t = static_cast<std::uint32_t>(HB_Util::rand() % 5000) + s.baseDelay;
    // The speech falls due at the base delay, and the first shot 0 to 4999 after it. As a sound
    // entry it is accepted even when the target lies off the battlefield.
    bool ok = sc.queue_support_round(target, s.baseDelay, -1, -1, side, s.speech);
    for (int n = 0; n < salvos; ++n)
    {
        const world_point centre = scatter_point(target, s.centreScatter);
        for (int shot = 0; shot < 4; ++shot)
        {
            // Scattered before the battlefield test, and the time moves on after it, so a shot
            // that falls outside still takes its draws and its place in the rhythm.
            world_point p = scatter_point(centre, s.shotScatter);
            if (on_battlefield(p))
            {
                p.y = ground_height(p.x, p.z);
                ok = sc.queue_support_round(p, t, s.row, 1, -1, -1) && ok;
            }
            t += s.shotStep;
        }
        t += s.salvoStep;
    }
    return ok;
}
}  // namespace

AISupportFireC::~AISupportFireC()
{
    valid = 0;
    weapon_row = ammo_type = side = sound = -1;
    point = {-1.0f, -1.0f, -1.0f};
    delay = 0xFFFFFFFFu;
}

bool AISupportFireQueueC::push(std::int32_t weaponRow, std::int32_t ammoType, std::int32_t side,
                               std::int32_t sound, const world_point& point, std::uint32_t delay)
{
    if (heap_.size() >= kMaxEntries) return false;
    AISupportFireC e;
    e.valid = 1;
    e.weapon_row = weaponRow;
    e.ammo_type = ammoType;
    e.side = side;
    e.sound = sound;
    e.point = point;
    e.delay = delay;
    // The delay counts from this moment, not from the start of the battle.
    e.timer.Restart(delay);
    heap_.push_back(e);
    std::size_t i = heap_.size() - 1;
    // Sift up until the parent is no larger. Adding 3000 to {5000, 9000} puts it at index 2, whose
    // parent is index 0; 5000 is larger, so they swap. Equal delays are left as they are.
    while (i > 0)
    {
        const std::size_t parent = (i - 1) / 2;
        if (heap_[parent].delay <= heap_[i].delay) break;
        std::swap(heap_[parent], heap_[i]);
        i = parent;
    }
    return true;
}

void AISupportFireQueueC::pop()
{
    if (heap_.empty()) return;
    // The last entry takes the root's place and sinks below any smaller child: {3000, 9000, 5000}
    // becomes {5000, 9000}. With a single entry this copies it onto itself and then removes it.
    heap_.front() = heap_.back();
    heap_.pop_back();
    std::size_t i = 0;
    for (;;)
    {
        const std::size_t l = 2 * i + 1, r = l + 1;
        std::size_t smallest = i;
        if (l < heap_.size() && heap_[l].delay < heap_[smallest].delay) smallest = l;
        if (r < heap_.size() && heap_[r].delay < heap_[smallest].delay) smallest = r;
        if (smallest == i) break;
        std::swap(heap_[i], heap_[smallest]);
        i = smallest;
    }
}

world_point scatter_point(const world_point& c, float r)
{
    const float h = r * 0.5f;
    float offset[2];
    for (float& o : offset)
    {
        // Three separate statements fix the order of the draws; inside one expression the compiler
        // could call them in another order, and machines could differ.
        const float first = draw_unit();
        const float second = draw_unit();
        const float third = draw_unit();
        // The first term stays within r/4 and the second below r, so an offset is under 1.25 r,
        // with small ones likelier than large. For r = 10 and draws 0.9, 0.2, 0.7 it is 0.4 * 5 +
        // 10 * 0.5 = 7.
        o = (first - 0.5f) * h + r * (third - second);
    }
    world_point p{c.x + offset[0], 0.0f, c.z + offset[1]};
    if (on_battlefield(p)) p.y = ground_height(p.x, p.z);
    return p;
}

const support_fire_hooks* set_support_fire_hooks(const support_fire_hooks* newHooks)
{
    // Handing back the old set lets a caller put it back when done.
    const support_fire_hooks* previous = hooks;
    hooks = newHooks;
    return previous;
}

void feed_support_queue(const AISupportFireQueueC& queue, HB_Util::StateHash& hash)
{
    const std::uint32_t n = static_cast<std::uint32_t>(queue.size());
    hash.Add(&n, sizeof n);
    for (const AISupportFireC& e : queue.entries())
    {
        // Copied into an array of equal-sized integers so that padding inside the entry stays out
        // of the hash. The timer's start is included, so equal hashes need entries queued at the
        // same clock value.
        const std::int32_t values[] = {e.valid, e.weapon_row, e.ammo_type,
                                       e.side,  e.sound,      e.timer.startTime};
        hash.Add(values, sizeof values);
        hash.Add(&e.point, sizeof e.point);
        hash.Add(&e.delay, sizeof e.delay);
    }
}

// --- counters ---

int scenario::support_count(int player, int kind) const
{
    // -1 marks a bad player or kind, which keeps it apart from a counter that has run out.
    if (player < 0 || player >= players() || kind < 0 || kind >= kSupportKinds) return -1;
    return support_counts[player][kind];
}

// There is no floor at 0: the caller must pass a kind that still has a count, as the use_
// functions do by asking for the kind first.
void scenario::decrement_support(int player, int kind)
{
    if (player < 0 || player >= players() || kind < 0 || kind >= kSupportKinds) return;
    --support_counts[player][kind];
}

// The lowest kind with something left, or -1: counts 0, 0, 2, 1 give kind 2.
int scenario::artillery_kind(int player) const
{
    if (player < 0 || player >= players()) return -1;
    if (support_counts[player][kArtilleryFirst] > 0) return kArtilleryFirst;
    // The further kinds only need a count that is not 0; the reader keeps counts at 0 or above.
    for (int k = kArtilleryFirst + 1; k <= kArtilleryLast; ++k)
        if (support_counts[player][k] != 0) return k;
    return -1;
}

int scenario::air_kind(int player) const
{
    if (player < 0 || player >= players()) return -1;
    if (support_counts[player][kAirFirst] > 0) return kAirFirst;
    for (int k = kAirFirst + 1; k <= kAirLast; ++k)
        if (support_counts[player][k] != 0) return k;
    return -1;
}

// The -1 for an invalid player also fails the test, so one comparison covers both cases.
int scenario::naval_kind(int player) const
{
    return support_count(player, kNaval) > 0 ? kNaval : -1;
}

// Looks the kind up again, so it charges the kind the order used only if the counters have not
// changed since. Orders therefore call it last.
void scenario::use_artillery(int player)
{
    const int kind = artillery_kind(player);
    if (kind >= 0) decrement_support(player, kind);
}

void scenario::use_air_support(int player)
{
    const int kind = air_kind(player);
    if (kind >= 0) decrement_support(player, kind);
}

void scenario::use_naval_support(int player)
{
    const int kind = naval_kind(player);
    if (kind >= 0) decrement_support(player, kind);
}

// --- queue ---

bool scenario::queue_support_round(const world_point& point, std::uint32_t delay, int weaponRow, int ammoType,
                                   int side, int sound)
{
    if (!finite(point)) return false;
    // A sound number of 0 or more makes this a sound entry: weapon and ammunition are ignored, and
    // the point need not be on the battlefield.
    if (sound >= 0)
    {
        if (side < -1 || side > 1) return false;
        return support_queue.push(-1, -1, side, sound, point, delay);
    }
    if (!on_battlefield(point) || !weapon_row_valid(weaponRow) || ammoType < -1 || ammoType > 4) return false;
    // Queued first, so that a full queue leaves no falling round in the presentation for a shot
    // that will not come.
    if (!support_queue.push(weaponRow, ammoType, -1, -1, point, delay)) return false;
    // The view shows the round falling in the moment before it lands.
    presentation_record r;
    r.what = presentation_kind::shell_incoming;
    r.at = point;
    // The record's number is signed; the cap keeps a very large delay from turning negative.
    r.number = static_cast<std::int32_t>(std::min<std::uint32_t>(delay, 0x7FFFFFFFu));
    battle_presentation().append(r);
    return true;
}

soldier* scenario::nearest_unit_at(const world_point& point, float r) const
{
    soldier* man = nullptr;
    soldier* unit = nullptr;
    float manDistance = 0.0f, unitDistance = 0.0f;
    for (soldier* s = first_soldier; s; s = s->list_next[kScenarioLink])
    {
        // Men with crew role 1, which team::assign_crew gives to the crew of a vehicle, are passed
        // over, so the hit goes to the vehicle's own unit.
        if (s->condition < 1 || s->condition > 3 || s->crew_role == 1) continue;
        const float d = chebyshev_distance(point, s->position);
        if (s->kind == SOLDIER_MAN)
        {
            // A man counts within r, any other unit within 2 r. The strict comparisons keep the
            // earlier one in the list when two are equally near.
            if (d < r && (!man || d < manDistance))
            {
                man = s;
                manDistance = d;
            }
        }
        else if (d < 2.0f * r && (!unit || d < unitDistance))
        {
            unit = s;
            unitDistance = d;
        }
    }
    // At equal distance the other unit wins over the man. Null when nobody is in reach.
    if (man && (!unit || manDistance < unitDistance)) return man;
    return unit;
}

void scenario::fire_due_support_rounds()
{
    while (!support_queue.empty())
    {
        const AISupportFireC& first = support_queue.top();
        if (!first.valid || first.timer.Elapsed() < first.delay) break;
        // Copied out before pop, which overwrites the front entry that the reference points to.
        const std::int32_t weaponRow = first.weapon_row, ammoType = first.ammo_type, side = first.side,
                           sound = first.sound;
        const world_point point = first.point;
        support_queue.pop();
        if (sound >= 0)
        {
            if (side == -1)
                present_sound(sound, point, true);
            else
                present_speech(sound, OtherSide(side), point);
            continue;
        }
        // Reach 1.25 for a man and thus 2.5 for a vehicle. The search runs when the shot lands, so
        // units that have moved since the order are found where they are now.
        impact(weaponRow, ammoType, point, nearest_unit_at(point, 1.25f));
    }
}

// --- orders ---

bool scenario::order_artillery(const HB_Net::OrderSupport& order)
{
    const int player = order.playerIndex;
    const world_point target{order.point[0], order.point[1], order.point[2]};
    const int kind = artillery_kind(player);
    // A refusal here costs nothing: no smoke, no draw and no counter used. It also keeps kind
    // within the two key tables below.
    if (kind < kArtilleryFirst || kind > kArtilleryLast || !finite(target)) return false;
    const int side = side_of(player);
    add_smoke_marker(target);
    static constexpr std::int32_t kUs[4] = {1040, 1041, 1042, 1043}, kGe[4] = {12075, 12076, 12077, 12078};
    const int row = weapon_of(kUs[kind], kGe[kind], side);
    bool ok = false;
    if (row >= 0)
        ok = gun_salvos(*this, target, side, {row, 5000, kArtillerySpeech, 40.0f, 10.0f, 500, 2000});
    // The counter is spent even when no weapon row was found or a round was refused; the result
    // only reports whether all went in.
    use_artillery(player);
    return ok;
}

bool scenario::order_naval_support(const HB_Net::OrderSupport& order)
{
    const int player = order.playerIndex;
    const world_point target{order.point[0], order.point[1], order.point[2]};
    if (naval_kind(player) != kNaval || !finite(target)) return false;
    const int side = side_of(player);
    add_smoke_marker(target);
    const int row = weapon_of(1044, 12079, side);
    bool ok = false;
    // Begins 15000 to 19999 after the order, later than artillery, with salvo centres spread wider
    // and the shots of a salvo closer together.
    if (row >= 0) ok = gun_salvos(*this, target, side, {row, 15000, kNavalSpeech, 60.0f, 6.0f, 200, 2500});
    use_naval_support(player);
    return ok;
}

bool scenario::order_air_support(const HB_Net::OrderSupport& order)
{
    const int player = order.playerIndex;
    const world_point target{order.point[0], order.point[1], order.point[2]};
    const int kind = air_kind(player);
    if (kind < kAirFirst || kind > kAirLast || !finite(target)) return false;
    const int side = side_of(player);
    add_smoke_marker(target);

    strike_geometry g;
    g.aim = scatter_point(target, 15.0f);
    float h = static_cast<float>(HB_Util::rand() % 1000) * 0.001f * kPi;
    // Both make a direction infinite: tan(pi/2) along the run, -1/h across it.
    if (h == kPi / 2.0f || h == 0.0f) h += 0.01f;
    g.t = static_cast<std::uint32_t>(HB_Util::rand() % 5000 + 10000);
    g.side = side;
    // As both roots are non-negative, dx and dz are |cos h| and |sin h|, a vector of length 1; the
    // factors in air_pattern are therefore plain distances along the run.
    const float T = std::tan(h);
    g.dx = std::sqrt(1.0f / (1.0f + T * T));
    g.dz = std::sqrt(T * T / (1.0f + T * T));
    const float Q = -1.0f / h;
    g.px = std::sqrt(1.0f / (1.0f + Q * Q));
    g.pz = std::sqrt(Q * Q / (1.0f + Q * Q));

    bool ok = queue_support_round(target, 10000, -1, -1, side, kAirSpeech);
    // The base delay is at least 10000, so the subtraction cannot wrap below zero; the aircraft
    // are heard at 7000 to 11999.
    ok = queue_support_round(target, g.t - 3000, -1, -1, -1,
                             kind == kAirLast ? kBomberSound : kFighterSound) &&
         ok;
    // Kinds 5 to 7 all fly pattern 1, and 6 and 7 add a second pattern. The range check above
    // leaves only 8 for the default.
    switch (kind)
    {
        case 5:
            ok = air_pattern(*this, 1, g) && ok;
            break;
        case 6:
            ok = air_pattern(*this, 1, g) && ok;
            ok = air_pattern(*this, 3, g) && ok;
            break;
        case 7:
            ok = air_pattern(*this, 1, g) && ok;
            ok = air_pattern(*this, 2, g) && ok;
            break;
        default:
            ok = air_pattern(*this, 4, g) && ok;
            break;
    }
    use_air_support(player);
    return ok;
}
