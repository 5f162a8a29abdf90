// The state hash is made from each simulation record's visit_state. In a live
// battle: every visited field of each kind of record moves the battle hash
// when it alone changes; every byte of a record is a visited field, a field
// named here as not state, or padding (so a field left out of its visitor is
// found); and the battle's other state (shells in flight, smoke emitters, both
// generators) feeds the hash too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "demodata/headless_battle.h"
#include "env/world/smokes.h"
#include "env/world/world_environment.h"
#include "platform/kit/random.h"
#include "sai/map_manager.h"
#include "sai/sector_map.h"
#include "scenario/battle_life_cycle.h"
#include "scenario/battle_state_hash.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "scenario/state_hash_visit.h"
#include "scenario/team.h"
#include "scenario/victory_locations.h"
#include "sim/action_queue.h"
#include "sim/path_grid.h"
#include "sim/shells.h"
#include "sim/vehicle.h"
#include "support/test_env.h"
#include "util/archive.h"
#include "util/random.h"
#include "util/state_fields.h"

namespace
{
template <class T>
T* FirstLive(const auto& slots)
{
    for (T* p : slots)
        if (p) return p;
    return nullptr;
}

template <class T>
T* AnyRecord()
{
    if constexpr (std::is_same_v<T, soldier>)
        return FirstLive<soldier>(soldier_slots);
    else if constexpr (std::is_same_v<T, team>)
        return FirstLive<team>(team_slots);
    else if constexpr (std::is_same_v<T, full_group>)
        return FirstLive<full_group>(group_slots);
    else
        return FirstLive<vehicle>(vehicle_slots);
}

template <class T>
struct is_vector : std::false_type
{
};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type
{
};

// Changes each field the visitor reaches, one at a time, and checks that the
// battle hash moves and comes back when the field is restored.
class FieldChanger
{
public:
    FieldChanger(std::string record, const void* base, std::size_t size)
        : record_(std::move(record)), base_(static_cast<const char*>(base)), size_(size), before_(Hash())
    {
    }

    int changed = 0, failures = 0;

    template <class T>
    void operator()(T& v)
    {
        if constexpr (std::is_same_v<T, bool>)
            Change(v, !v);
        else if constexpr (std::is_integral_v<T>)
            Change(v, static_cast<T>(v + 1));
        else if constexpr (std::is_floating_point_v<T>)
            Change(v, v + 1.0f != v ? static_cast<T>(v + 1.0f) : static_cast<T>(-v - 1.0f));
        else if constexpr (std::is_array_v<T>)
            Elements(v);
        else if constexpr (std::is_pointer_v<T>)
        {
            using Target = std::remove_pointer_t<T>;
            Target* other = v ? nullptr : AnyRecord<Target>();
            ASSERT_TRUE(v || other) << record_ << ": no record to link to";
            Change(v, other);
        }
        else if constexpr (is_vector<T>::value)
        {
            const std::size_t n = v.size();
            v.emplace_back();
            Check(&v, "a vector's length");
            v.resize(n);
            for (auto& e : v) (*this)(e);
        }
        else if constexpr (requires {
                               v.size();
                               v.begin();
                           })
            Elements(v);
        else
            T::visit_state(v, *this);
    }

    // Every value of an array of values; the first and the last record of an array of records.
    template <class A>
    void Elements(A& array)
    {
        using E = std::remove_reference_t<decltype(*std::begin(array))>;
        if constexpr (std::is_class_v<E>)
        {
            (*this)(*std::begin(array));
            (*this)(*(std::end(array) - 1));
        }
        else
            for (auto& e : array) (*this)(e);
    }

    // Only whether it is set counts: set it to a stand-in (never used) or clear it, then put it back.
    template <class P>
    void operator()(presence_of<P> p)
    {
        if constexpr (std::is_pointer_v<P>)
        {
            P was = p.pointer;
            p.pointer = was ? nullptr : reinterpret_cast<P>(alignof(std::max_align_t));
            Check(&p.pointer, "a presence");
            p.pointer = was;
        }
        else
        {
            auto* was = p.pointer.release();
            if (!was) p.pointer.reset(reinterpret_cast<decltype(was)>(alignof(std::max_align_t)));
            Check(&p.pointer, "a presence");
            (void)p.pointer.release();
            p.pointer.reset(was);
        }
    }

private:
    template <class T, class U>
    void Change(T& field, U changed)
    {
        const T was = field;
        field = changed;
        Check(&field, typeid(T).name());
        field = was;
    }

    void Check(const void* at, const char* what)
    {
        ++changed;
        const std::uint64_t after = Hash();
        const char* p = static_cast<const char*>(at);
        std::ostringstream where;
        where << record_ << ": field " << changed << " (" << what;
        if (p >= base_ && p < base_ + size_) where << " at byte " << (p - base_);
        where << ")";
        // The first few are shown: a record left out of the hash fails every field.
        if (after == before_ && ++failures < 10)
            ADD_FAILURE() << where.str() << " does not move the battle hash";
    }

    static std::uint64_t Hash() { return battle_state_hash(7); }

    std::string record_;
    const char* base_;
    std::size_t size_;
    std::uint64_t before_;
};

template <class T>
int ChangeEachField(const char* name, T& record)
{
    const std::uint64_t before = battle_state_hash(7);
    FieldChanger changer(name, &record, sizeof record);
    T::visit_state(record, changer);
    EXPECT_EQ(battle_state_hash(7), before) << name << ": a field was not put back";
    EXPECT_EQ(changer.failures, 0) << name << ": fields that do not move the battle hash";
    return changer.changed;
}

// The byte ranges a record's visitor reaches (its own fields, not what they hold).
struct Range
{
    std::size_t at, size, align;
};

struct LayoutVisit
{
    const char* base;
    std::vector<Range>& ranges;

    template <class T>
    void operator()(const T& v)
    {
        ranges.push_back(
            {static_cast<std::size_t>(reinterpret_cast<const char*>(&v) - base), sizeof v, alignof(T)});
    }
    template <class P>
    void operator()(presence_of<P> p)
    {
        ranges.push_back({static_cast<std::size_t>(reinterpret_cast<const char*>(&p.pointer) - base),
                          sizeof(P), alignof(P)});
    }
};

std::size_t AlignUp(std::size_t at, std::size_t align)
{
    return (at + align - 1) / align * align;
}

// A record's base class: from the record's start to its own first field (the
// base's tail padding may hold the record's first fields).
struct BaseUpTo
{
    const void* first_field;
};

template <class F>
Range NotStateRange(const char* base, const F& field)
{
    if constexpr (std::is_same_v<F, BaseUpTo>)
        return {0, static_cast<std::size_t>(static_cast<const char*>(field.first_field) - base), 1};
    else
        return {static_cast<std::size_t>(reinterpret_cast<const char*>(&field) - base), sizeof field,
                alignof(F)};
}

// Every byte of `record` is visited, named in `notState`, or padding before an aligned field.
template <class T, class... NotState>
void ExpectEveryFieldVisited(const char* name, const T& record, const NotState&... notState)
{
    SCOPED_TRACE(name);
    const char* base = reinterpret_cast<const char*>(&record);
    std::vector<Range> ranges;
    T::visit_state(record, LayoutVisit{base, ranges});
    (ranges.push_back(NotStateRange(base, notState)), ...);
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.at < b.at; });
    // The table pointer of a class with virtual functions and no base named.
    std::size_t covered =
        std::is_polymorphic_v<T> && !ranges.empty() && ranges.front().at > 0 ? sizeof(void*) : 0;
    for (const Range& r : ranges)
    {
        EXPECT_GE(r.at, covered) << "bytes " << r.at << "-" << r.at + r.size << " reached twice";
        EXPECT_LE(r.at, AlignUp(covered, r.align))
            << "bytes " << covered << "-" << r.at << " are neither visited nor named as not state";
        covered = std::max(covered, r.at + r.size);
    }
    EXPECT_EQ(AlignUp(covered, alignof(T)), sizeof(T))
        << "bytes from " << covered << " are neither visited nor named as not state";
}

class StateHashFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        battle = std::make_unique<demodata::HeadlessBattle>(dir.Path() / "b", 31);
        ASSERT_TRUE(battle->ok());
        battle->EnableComputerPlayers(true);
        // Into the fight: men under way and shooting, vehicles with crews.
        for (int t = 0; t < 300; ++t) battle->Tick();
    }

    hbtest::TempWorkDir dir;
    std::unique_ptr<demodata::HeadlessBattle> battle;
};

TEST_F(StateHashFields, EveryVisitedFieldOfEachRecordMovesTheBattleHash)
{
    // A man under way (a route with points and cells) and a crewman (links to his vehicle). The
    // counts are of the fields changed: each kind of record was walked.
    soldier* walker = nullptr;
    soldier* crewman = nullptr;
    for (soldier* s : soldier_slots)
    {
        if (!s) continue;
        if (!walker && s->is_man() && !s->route.cells.empty()) walker = s;
        if (!crewman && s->vehicle_unit) crewman = s;
    }
    ASSERT_TRUE(walker);
    ASSERT_TRUE(crewman);
    vehicle* v = FirstLive<vehicle>(vehicle_slots);
    weapon_instance* w = FirstLive<weapon_instance>(weapon_slots);
    team* t = FirstLive<team>(team_slots);
    full_group* g = FirstLive<full_group>(group_slots);
    ASSERT_TRUE(v && w && t && g);
    EXPECT_GT(ChangeEachField("a walking soldier", *walker), 400);
    EXPECT_GT(ChangeEachField("a crewman", *crewman), 400);
    EXPECT_GT(ChangeEachField("a team", *t), 200);
    EXPECT_GT(ChangeEachField("a group", *g), 150);
    EXPECT_GT(ChangeEachField("a vehicle", *v), 250);
    EXPECT_GT(ChangeEachField("a weapon", *w), 10);
}

TEST_F(StateHashFields, EveryByteOfEachRecordIsVisitedOrNamedAsNotState)
{
    const soldier& s = *FirstLive<soldier>(soldier_slots);
    ExpectEveryFieldVisited("soldier", s, BaseUpTo{&s.medal_gain}, s.stream_value, s.model_created, s.shown,
                            s.shown_code, s.models, s.model_pitch, s.model_roll);
    ExpectEveryFieldVisited("unit_animation", s.anim, s.anim.lod_distance);
    ExpectEveryFieldVisited("fire_state", s.fire);
    ExpectEveryFieldVisited("unit_route", s.route);
    ExpectEveryFieldVisited("route_cell", route_cell{});
    ExpectEveryFieldVisited("action_queue", s.actions);
    ExpectEveryFieldVisited("action_entry", s.actions.entries[0]);
    ExpectEveryFieldVisited("action_record", s.actions.action_history[0]);
    ExpectEveryFieldVisited("idle_state", s.idle);
    ExpectEveryFieldVisited("idle_request", s.idle.idle_requests[0]);
    ExpectEveryFieldVisited("AIGroupOrderList", s.orders);
    ExpectEveryFieldVisited("AIGroupOrder", s.orders.immediate);
    ExpectEveryFieldVisited("morale_record", s.orders.morale);
    ExpectEveryFieldVisited("route_waypoint", s.path[0]);
    ExpectEveryFieldVisited("world_point", s.position);
    ExpectEveryFieldVisited("IntervalTimer", s.behaviour_timer);
    const team& t = *FirstLive<team>(team_slots);
    ExpectEveryFieldVisited("team", t);
    const full_group& g = *FirstLive<full_group>(group_slots);
    ExpectEveryFieldVisited("full_group", g, BaseUpTo{&g.group_id}, g.visibility);
    const vehicle& v = *FirstLive<vehicle>(vehicle_slots);
    ExpectEveryFieldVisited("vehicle", v, v.facts, v.unit, v.crew_figures, v.hidden_atomics, v.turret_frame,
                            v.muzzle_frame);
    ExpectEveryFieldVisited("mount_part", v.mount_parts[0]);
    ExpectEveryFieldVisited("wheel_part", v.wheels[0], v.wheels[0].frame);
    ExpectEveryFieldVisited("weapon_instance", *FirstLive<weapon_instance>(weapon_slots));
}

// The state beside the records: the shells in flight, the smoke emitters and both generators.
TEST_F(StateHashFields, ShellsSmokesAndGeneratorsFeedTheBattleHash)
{
    const soldier& s = *FirstLive<soldier>(soldier_slots);
    std::uint64_t before = battle_state_hash(7);
    create_shell(2, s.position, s.position + world_point{20.0f, 0.0f, 0.0f}, 0, true, s.slot);
    EXPECT_NE(battle_state_hash(7), before) << "a shell in flight";

    SmokeController* smokes = GetWorldObjects().smokes;
    ASSERT_TRUE(smokes);
    before = battle_state_hash(7);
    const std::int32_t n =
        smokes->AddSmoke(4, s.position.x, s.position.y, s.position.z, 10.0f, 2, 1.0f, 3.0f, 0);
    EXPECT_NE(battle_state_hash(7), before) << "a smoke emitter";
    before = battle_state_hash(7);
    smokes->SimulationTick(0.5f);
    EXPECT_NE(battle_state_hash(7), before) << "a smoke emitter's tick";
    smokes->RemoveSmoke(n);

    before = battle_state_hash(7);
    HB_Util::rand();
    EXPECT_NE(battle_state_hash(7), before) << "the battle generator";
    before = battle_state_hash(7);
    kit::Random();
    EXPECT_NE(battle_state_hash(7), before) << "the kit generator";
}

// The tables beside the records, each changed in its last entry (a hash that
// reads only the first entries misses it), then put back.
TEST_F(StateHashFields, TablesBesideTheRecordsFeedTheBattleHash)
{
    const std::uint64_t before = battle_state_hash(7);
    auto expectMoves = [&](const char* what, auto&& change, auto&& restore)
    {
        change();
        EXPECT_NE(battle_state_hash(7), before) << what;
        restore();
        EXPECT_EQ(battle_state_hash(7), before) << what << " was not put back";
    };

    victory_location_table* victory = battle_victory_locations.get();
    ASSERT_TRUE(victory);
    ASSERT_GT(victory->count, 0);
    auto& location = victory->records[static_cast<std::size_t>(victory->count - 1)];
    expectMoves(
        "the last victory location's holder", [&] { location.holder += 1; }, [&] { location.holder -= 1; });
    expectMoves(
        "the last victory location's points", [&] { location.points += 5; }, [&] { location.points -= 5; });

    SAI::COwnershipMap* map = SAI::MapManager().GetCurrentMap();
    ASSERT_TRUE(map);
    ASSERT_FALSE(map->sectors.empty());
    SAI::SectorCell& sector = map->sectors.back();
    expectMoves(
        "the last sector's strength", [&] { sector.strength += 1; }, [&] { sector.strength -= 1; });
    expectMoves(
        "the last sector's owner", [&] { sector.owner += 1; }, [&] { sector.owner -= 1; });
    expectMoves(
        "the last sector's claim", [&] { sector.claims[2].strength += 1; },
        [&] { sector.claims[2].strength -= 1; });
    expectMoves(
        "the last sector's groups", [&] { sector.group_ids.push_back(3); },
        [&] { sector.group_ids.pop_back(); });
    // Each side's taken objectives, and which side took one.
    std::uint64_t takenBy[2] = {};
    for (int side = 0; side < 2; ++side)
    {
        auto& taken = map->taken_objectives[side];
        taken.push_back(5);
        takenBy[side] = battle_state_hash(7);
        EXPECT_NE(takenBy[side], before) << "side " << side << "'s taken objective";
        taken.pop_back();
    }
    EXPECT_NE(takenBy[0], takenBy[1]) << "the side that took the objective";
    EXPECT_EQ(battle_state_hash(7), before) << "the taken objectives were not put back";

    countdown_slot& timer = countdown_timers.slots.back();
    expectMoves(
        "the last countdown's time", [&] { timer.remaining += 1; }, [&] { timer.remaining -= 1; });
    expectMoves(
        "the last countdown's template", [&] { timer.template_index += 1; },
        [&] { timer.template_index -= 1; });
    expectMoves(
        "the countdowns in use", [&] { countdown_timers.in_use += 1; },
        [&] { countdown_timers.in_use -= 1; });

    // Only the occupant changes here: the occupancy bits of the terrain cells are hashed apart.
    path_grid* grid = battle_path_grid();
    ASSERT_TRUE(grid && !grid->empty());
    const int cells = grid->width() * grid->depth();
    for (int at : {cells / 2, cells - 1})
    {
        auto& occupant = const_cast<path_cell&>(grid->cell(at)).occupant;
        expectMoves(
            "a path-grid cell's occupant", [&] { occupant += 1; }, [&] { occupant -= 1; });
    }

    idle_row& idle = idle_behaviour.back();
    expectMoves(
        "the last idle row's step count", [&] { idle.step_count += 1; }, [&] { idle.step_count -= 1; });
    expectMoves(
        "the last idle step's time", [&] { idle.steps.back().base_ms += 1; },
        [&] { idle.steps.back().base_ms -= 1; });
    expectMoves(
        "the last idle step's callback", [&] { idle.steps.back().callback += 1; },
        [&] { idle.steps.back().callback -= 1; });
}

// Two lists side by side: where one ends and the next begins is state, though the elements in
// order are the same.
struct TwoLists
{
    std::vector<std::int32_t> first, second;

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.first);
        visit(s.second);
    }
};

TEST(StateHashRecords, ListLengthsFeedTheHash)
{
    auto hashOf = [](const TwoLists& lists)
    {
        HB_Util::StateHash h;
        feed_state_record(h, lists);
        return h.Value();
    };
    EXPECT_NE(hashOf({{1, 2}, {3}}), hashOf({{1}, {2, 3}}));
    EXPECT_NE(hashOf({{}, {0}}), hashOf({{0}, {}}));
    EXPECT_EQ(hashOf({{1, 2}, {3}}), hashOf({{1, 2}, {3}}));
}
}  // namespace
