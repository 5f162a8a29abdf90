#pragma once
// The rules of a unit's actions (the records are in scenario/unit_actions.h):
// every decision about a unit ends as entries in its queue, and the tick's
// state machine takes them from the front one at a time. Also the
// turn-on-the-spot plan, the idle-behaviour timetable and the program-wide
// countdown timers; the timer list is one per program.

#include <array>
#include <cstdint>

#include "scenario/unit_actions.h"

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
struct idle_row
{
    std::int32_t step_count = 0;
    bool loop = false;
    std::int32_t next_kind = 2;
    std::array<idle_step_row, 20> steps{};
};
extern std::array<idle_row, kIdleKinds> idle_behaviour;
void init_idle_behaviours();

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
