#pragma once
// What a unit carries of its actions: the action queue with its history and
// the idle-behaviour state. Plain records the soldier owns; the rules that
// fill and step them (and the idle timetable they read) are the simulation's,
// in sim/action_queue.h.

#include <array>
#include <cstdint>

// A unit's current action (32-bit). 24 (vehicle disabled), 25 (vehicle
// destroyed) and 26 (dying) have no name; 5-11, 15 and 17-19 are never queued.
enum unit_action_code : std::int32_t
{
    UNIT_ACT_REST = 1,
    UNIT_ACT_REST_AIM = 2,
    UNIT_ACT_COWER = 3,
    UNIT_ACT_TURN = 4,
    UNIT_ACT_AIM = 12,
    UNIT_ACT_FIRE = 13,
    UNIT_ACT_SURRENDER = 14,
    UNIT_ACT_RELOAD = 16,
    UNIT_ACT_MOVE_SLOW = 20,
    UNIT_ACT_MOVE_AVG = 21,
    UNIT_ACT_MOVE_FAST = 22,
    UNIT_ACT_H2H = 23,
};

// A move is queued as 21; it runs as 20, 21 or 22 by its pace (soldier::move_pace).
inline bool is_move_action(std::int32_t a)
{
    return a >= UNIT_ACT_MOVE_SLOW && a <= UNIT_ACT_MOVE_FAST;
}

// type: an action code, or -1 for a value-only entry (value = an animation
// request); -1 with value -1 is an empty entry. parameter holds float bits for
// the entry that ends a turn.
struct action_entry
{
    std::int32_t type = -1;
    std::int32_t value = -1;
    std::int32_t duration = 0;
    std::int32_t parameter = 0;
    std::int32_t extra_wait = 0;
    std::int32_t last = 0;
    bool empty() const { return type == -1 && value == -1; }

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.type);
        visit(s.value);
        visit(s.duration);
        visit(s.parameter);
        visit(s.extra_wait);
        visit(s.last);
    }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(action_entry) == 24);

struct action_record
{
    std::int32_t type = -1, value = -1, duration = 0, last = 0;

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.type);
        visit(s.value);
        visit(s.duration);
        visit(s.last);
    }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(action_record) == 16);

struct action_queue
{
    static constexpr int kEntries = 10, kMaxFilled = 8, kHistory = 5;
    std::array<action_entry, kEntries> entries{};
    std::array<action_record, kHistory> action_history{};  // newest first

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.entries);
        visit(s.action_history);
    }

    // Appends by the queue rules: after surrender only 26 is taken; 2 and 12
    // are stored as 1; a crew member's queue is cleared instead; a trailing
    // rest (1 or 2) is overwritten; with 8 entries filled the entry is dropped.
    // False when nothing was stored.
    bool queue(std::int32_t type, std::int32_t value, std::int32_t duration, std::int32_t parameter,
               bool surrendered, bool crew);
    void clear();
    // Entry 0 goes into the history; entries 1-9 move forward (entry 9 keeps its contents).
    void pop();
    void record_action(const action_entry& e);
    // Leading entries that are not empty.
    int filled() const;
    // 0-9 for the first entry with that type (value), -1 when none.
    int find(std::int32_t type) const;
    int find_value(std::int32_t value) const;
    // 0 newest .. 4 oldest history record holding `value`, -1 when none.
    int find_in_history(std::int32_t value) const;
    action_entry& front() { return entries[0]; }
    const action_entry& front() const { return entries[0]; }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(action_queue) == 320);

enum idle_callback_kind : std::int32_t
{
    kIdleNoCallback = 0,
    kIdleLookSideways = 1,
    kIdleShiftPosition = 2,
    kIdleNothing = 3,
};
inline constexpr int kIdleKinds = 6;
struct idle_request
{
    std::int32_t kind = -1, delay = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.kind);
        visit(s.delay);
        visit(s.x);
        visit(s.y);
        visit(s.z);
    }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(idle_request) == 20);

// A unit's idle state. Kinds outside 0-5 are refused; a row ends when its
// step reaches the row's count (rows with no steps end at once).
struct idle_state
{
    std::int32_t idle_kind = 0, idle_step = 0, previous_idle_kind = 0;
    std::int32_t idle_remaining = 0, idle_range = 0, idle_callback = 0;
    std::array<idle_request, 10> idle_requests{};

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.idle_kind);
        visit(s.idle_step);
        visit(s.previous_idle_kind);
        visit(s.idle_remaining);
        visit(s.idle_range);
        visit(s.idle_callback);
        visit(s.idle_requests);
    }

    void clear_idle_requests();
    // False when the kind runs already, is outside 0-5 or all 10 requests are taken.
    bool request_idle(std::int32_t newKind, std::int32_t delay, float x, float y, float z);
    // Every tick; true when a request was taken (the step is loaded, drawing from rand when its range is not
    // 0).
    bool take_idle_request(std::int32_t frameMs);
    // Every tick; returns the callback of a finished step (kIdleNoCallback when none ran).
    std::int32_t step_idle(std::int32_t frameMs);
    void load_step();
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(idle_state) == 224);
