#pragma once
// A unit's action queue: every decision about a unit ends as entries here,
// and the tick's state machine takes them from the front one at a time.
// Also the turn-on-the-spot plan, the idle-behaviour timetable and the
// program-wide countdown timers. Plain records and functions: the soldier
// owns the queue and the idle state; the timer list is one per program.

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

std::int32_t float_bits(float f);
float bits_float(std::int32_t bits);

// What a turn toward a heading needs to know of the unit.
struct turn_input
{
    int kind = 0;  // 0 man, 1 gun, 2 vehicle
    int weapon_class = 0;
    int reason = 0;  // 21 a move, 100 a vehicle's turret, 0 otherwise
    float heading = 0.0f, desired = 0.0f;
    float stance_half_turn_s = 1.0f;     // infantry: seconds per half turn in the current stance
    float gun_half_turn_s = 1.0f;        // guns
    float vehicle_turn_rate_deg = 0.0f;  // vehicles: degrees per second (move-mode factor applied)
    bool immobile = false;               // immobilised or abandoned gun or vehicle
    bool turret = false;                 // the vehicle has a turret
};

struct turn_plan
{
    enum kind_t
    {
        kNone,    // nothing to do
        kSnap,    // take the desired heading at once
        kTimed,   // queue a turn of `ms`
        kTurret,  // turn the vehicle's turret instead
    } kind = kNone;
    std::int32_t ms = 0;
    bool turn_left = false;
};

// A turn rate or half-turn time of 0 or less never divides: the unit snaps (vehicles do not turn).
turn_plan plan_turn(const turn_input& in);

// --- idle behaviour ---

struct idle_step_row
{
    std::int32_t base_ms = 0, range_ms = 0;
    std::int32_t callback = 0;  // idle_callback_kind
};
enum idle_callback_kind : std::int32_t
{
    kIdleNoCallback = 0,
    kIdleLookSideways = 1,
    kIdleShiftPosition = 2,
    kIdleNothing = 3,
};
struct idle_row
{
    std::int32_t step_count = 0;
    bool loop = false;
    std::int32_t next_kind = 2;
    std::array<idle_step_row, 20> steps{};
};
inline constexpr int kIdleKinds = 6;
extern std::array<idle_row, kIdleKinds> idle_behaviour;
void init_idle_behaviours();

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

// --- countdown timers ---

using countdown_callback = void (*)(int);
struct countdown_slot
{
    std::int32_t id = -1, remaining = -1;
    countdown_callback callback = nullptr;
    bool repeat = false;
    std::int32_t template_index = 0;
};
struct countdown_template
{
    std::int32_t ms = 0;
    countdown_callback callback = nullptr;
    bool repeat = false;
};
struct countdown_timer
{
    static constexpr int kSlots = 20, kTemplates = 300;
    std::array<countdown_slot, kSlots> slots{};
    std::array<countdown_template, kTemplates> templates{};
    std::int32_t in_use = 0;
};
extern countdown_timer countdown_timers;

// Template 0: the 2000 ms block-owner refresh, repeating.
void init_timer_templates(countdown_callback blockOwnerRefresh);
// Slot taken, or -1 for a template outside the table. With all 20 in use slot 0 is reused.
int add_countdown_timer(int templateIndex);
void clear_countdown_timers();
// The battle set-up's list: cleared, then the template-0 timer once, phased to
// battle start. World-only set-ups add nothing, so the refresh runs once per period.
void reset_countdown_timers_for_battle(countdown_callback blockOwnerRefresh);
void update_countdown_timers(std::int32_t frameMs);
