#include "sim/action_queue.h"

#include <bit>
#include <cmath>
#include <cstdlib>

#include "util/random.h"

namespace
{
constexpr float kPi = 3.14159265358979f;
}

bool action_queue::queue(std::int32_t type, std::int32_t value, std::int32_t duration, std::int32_t parameter,
                         bool surrendered, bool crew)
{
    if (surrendered && type != 26) return false;
    if (type == 2 || type == 12) type = 1;
    if (crew)
    {
        clear();
        return false;
    }
    int n = filled();
    if (n > kMaxFilled - 1) return false;
    if (n > 0 && (entries[static_cast<std::size_t>(n - 1)].type == 1 ||
                  entries[static_cast<std::size_t>(n - 1)].type == 2))
        --n;
    action_entry& e = entries[static_cast<std::size_t>(n)];
    e.type = type;
    e.value = value;
    e.duration = duration;
    e.parameter = parameter;
    return true;
}

void action_queue::clear()
{
    entries.fill(action_entry{});
    action_history.fill(action_record{});
}

void action_queue::record_action(const action_entry& e)
{
    for (int i = kHistory - 1; i > 0; --i)
        action_history[static_cast<std::size_t>(i)] = action_history[static_cast<std::size_t>(i - 1)];
    action_history[0] = {e.type, e.value, e.duration, e.last};
}

void action_queue::pop()
{
    record_action(entries[0]);
    for (int i = 0; i < kEntries - 1; ++i)
        entries[static_cast<std::size_t>(i)] = entries[static_cast<std::size_t>(i + 1)];
}

int action_queue::filled() const
{
    int n = 0;
    while (n < kEntries && !entries[static_cast<std::size_t>(n)].empty()) ++n;
    return n;
}

int action_queue::find(std::int32_t type) const
{
    for (int i = 0; i < kEntries; ++i)
        if (entries[static_cast<std::size_t>(i)].type == type) return i;
    return -1;
}

int action_queue::find_value(std::int32_t value) const
{
    for (int i = 0; i < kEntries; ++i)
        if (entries[static_cast<std::size_t>(i)].value == value) return i;
    return -1;
}

int action_queue::find_in_history(std::int32_t value) const
{
    for (int i = 0; i < kHistory; ++i)
        if (action_history[static_cast<std::size_t>(i)].value == value) return i;
    return -1;
}

std::int32_t float_bits(float f)
{
    return std::bit_cast<std::int32_t>(f);
}

float bits_float(std::int32_t bits)
{
    return std::bit_cast<float>(bits);
}

turn_plan plan_turn(const turn_input& in)
{
    turn_plan out;
    const bool snapClass = in.weapon_class == 5 || in.weapon_class == 7 || in.weapon_class == 11 ||
                           in.weapon_class == 12 || (in.weapon_class == 9 && in.reason != 21);
    if (snapClass)
    {
        out.kind = turn_plan::kSnap;
        return out;
    }
    float d = std::fabs(in.heading - in.desired);
    if (d < 0.01f) return out;
    out.turn_left = in.heading > in.desired;
    if (d > kPi)
    {
        out.turn_left = !out.turn_left;
        d = 2.0f * kPi - d;
    }
    double ms = 0.0;
    switch (in.kind)
    {
        case 2:
            if (d < 0.0174533f) return out;
            if (in.turret && in.reason == 100)
            {
                out.kind = turn_plan::kTurret;
                return out;
            }
            if (in.immobile || !(in.vehicle_turn_rate_deg > 0.0f)) return out;
            ms =
                static_cast<double>(d) / (static_cast<double>(in.vehicle_turn_rate_deg) * 0.0174533) * 1000.0;
            break;
        case 1:
            if (in.immobile || d < 0.0314159f) return out;
            if (!(in.gun_half_turn_s > 0.0f))
            {
                out.kind = turn_plan::kSnap;
                return out;
            }
            ms = static_cast<double>(d) * 0.31831 * static_cast<double>(in.gun_half_turn_s) * 1000.0;
            break;
        default:
            if (d < 0.314159f || !(in.stance_half_turn_s > 0.0f))
            {
                out.kind = turn_plan::kSnap;
                return out;
            }
            ms = static_cast<double>(d) * 0.31831 * static_cast<double>(in.stance_half_turn_s) * 1000.0 +
                 300.0;
            break;
    }
    out.kind = turn_plan::kTimed;
    out.ms = static_cast<std::int32_t>(std::min(ms, 3.6e6));
    return out;
}

// --- idle behaviour ---

std::array<idle_row, kIdleKinds> idle_behaviour{};

void init_idle_behaviours()
{
    idle_behaviour.fill(idle_row{});
    idle_row& r1 = idle_behaviour[1];
    r1.step_count = 4;
    r1.loop = true;
    for (int i = 0; i < 4; ++i) r1.steps[static_cast<std::size_t>(i)] = {10000, 0, kIdleLookSideways};
    idle_row& r2 = idle_behaviour[2];
    r2.step_count = 8;
    const idle_step_row two[8] = {{10000, -3000, kIdleShiftPosition}, {60000, -3000, kIdleNoCallback},
                                  {20000, -5000, kIdleShiftPosition}, {60000, -30000, kIdleNoCallback},
                                  {10000, -2000, kIdleNoCallback},    {10000, -2000, kIdleShiftPosition},
                                  {60000, -30000, kIdleNoCallback},   {10000, -2000, kIdleNoCallback}};
    for (int i = 0; i < 8; ++i) r2.steps[static_cast<std::size_t>(i)] = two[i];
    idle_row& r3 = idle_behaviour[3];
    r3.step_count = 4;
    r3.loop = true;
    for (int i = 0; i < 4; ++i) r3.steps[static_cast<std::size_t>(i)] = {60000, -30000, kIdleNothing};
}

void idle_state::clear_idle_requests()
{
    idle_requests.fill(idle_request{});
}

bool idle_state::request_idle(std::int32_t newKind, std::int32_t delay, float x, float y, float z)
{
    if (newKind == idle_kind || newKind < 0 || newKind >= kIdleKinds) return false;
    for (idle_request& r : idle_requests)
        if (r.kind == -1)
        {
            r = {newKind, delay, x, y, z};
            return true;
        }
    return false;
}

void idle_state::load_step()
{
    idle_remaining = idle_range = 0;
    idle_callback = kIdleNoCallback;
    if (idle_kind < 0 || idle_kind >= kIdleKinds) return;
    const idle_row& row = idle_behaviour[static_cast<std::size_t>(idle_kind)];
    if (idle_step < 0 || idle_step >= row.step_count || idle_step >= static_cast<int>(row.steps.size()))
        return;
    const idle_step_row& s = row.steps[static_cast<std::size_t>(idle_step)];
    idle_remaining = s.base_ms;
    idle_range = s.range_ms;
    idle_callback = s.callback;
    if (idle_range > 0)
        idle_remaining += HB_Util::rand() % idle_range;
    else if (idle_range < 0)
        idle_remaining += idle_range / 2 + HB_Util::rand() % -idle_range;
}

bool idle_state::take_idle_request(std::int32_t frameMs)
{
    idle_request& front = idle_requests[0];
    if (front.delay > 0)
    {
        front.delay -= frameMs;
        return false;
    }
    if (front.kind == -1) return false;
    previous_idle_kind = idle_kind;
    idle_kind = front.kind;
    idle_step = 0;
    load_step();
    for (std::size_t i = 0; i + 1 < idle_requests.size(); ++i) idle_requests[i] = idle_requests[i + 1];
    idle_requests.back() = idle_request{};
    return true;
}

std::int32_t idle_state::step_idle(std::int32_t frameMs)
{
    if (idle_kind == 0 || idle_kind < 0 || idle_kind >= kIdleKinds) return kIdleNoCallback;
    idle_remaining -= frameMs;
    if (idle_remaining >= 0) return kIdleNoCallback;
    const std::int32_t ran = idle_callback;
    ++idle_step;
    const idle_row& row = idle_behaviour[static_cast<std::size_t>(idle_kind)];
    if (idle_step >= row.step_count)
    {
        if (row.loop)
            idle_step = 0;
        else if (row.next_kind >= 0 && row.next_kind < kIdleKinds)
        {
            previous_idle_kind = idle_kind;
            idle_kind = row.next_kind;
            idle_step = 0;
        }
        else
        {
            // No next kind: the row stays finished.
            idle_step = row.step_count;
            idle_remaining = 0;
            return ran;
        }
    }
    load_step();
    return ran;
}

// --- countdown timers ---

countdown_timer countdown_timers;

void init_timer_templates(countdown_callback blockOwnerRefresh)
{
    countdown_timers.templates.fill(countdown_template{});
    countdown_timers.templates[0] = {2000, blockOwnerRefresh, true};
}

void clear_countdown_timers()
{
    countdown_timers.slots.fill(countdown_slot{});
    countdown_timers.in_use = 0;
}

int add_countdown_timer(int templateIndex)
{
    if (templateIndex < 0 || templateIndex >= countdown_timer::kTemplates) return -1;
    int slot = 0;
    for (int i = 0; i < countdown_timer::kSlots; ++i)
        if (countdown_timers.slots[static_cast<std::size_t>(i)].id == -1)
        {
            slot = i;
            ++countdown_timers.in_use;
            break;
        }
    const countdown_template& t = countdown_timers.templates[static_cast<std::size_t>(templateIndex)];
    countdown_timers.slots[static_cast<std::size_t>(slot)] = {slot, t.ms, t.callback, t.repeat,
                                                              templateIndex};
    return slot;
}

void reset_countdown_timers_for_battle(countdown_callback blockOwnerRefresh)
{
    clear_countdown_timers();
    init_timer_templates(blockOwnerRefresh);
    add_countdown_timer(0);
}

void update_countdown_timers(std::int32_t frameMs)
{
    for (countdown_slot& s : countdown_timers.slots)
    {
        if (s.id == -1) continue;
        s.remaining -= frameMs;
        if (s.remaining >= 0) continue;
        if (s.callback) s.callback(0);
        if (s.repeat)
        {
            const std::size_t t = static_cast<std::size_t>(s.template_index);
            s.remaining = t < countdown_timers.templates.size() ? countdown_timers.templates[t].ms : 0;
        }
        else
        {
            s = countdown_slot{};
            --countdown_timers.in_use;
        }
    }
}
