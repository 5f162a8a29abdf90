// Turning on the spot, wheel roll and the traverse of turret and mounts, one tick at a time.
#include <cmath>

#include "env/world/clump_wrapper.h"
#include "platform/kit/frame.h"
#include "scenario/data_bases.h"
#include "scenario/soldier.h"
#include "sim/soldier_tick.h"
#include "sim/vehicle.h"

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;

float finite_or_zero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}
}  // namespace

// Scales the value in place and also returns the factor: a rate of 30 in mode 4 becomes 12.
// Without a vehicle the mode counts as 2, so the value stays as it is.
float soldier::move_mode_factor(float& value) const
{
    const vehicle* v = get_vehicle();
    float f = 1.0f;
    // Modes 2 (after the reset) and any other value move at the unscaled rates.
    switch (v ? v->move_mode : 2)
    {
        case 3:
            f = 0.1f;
            break;
        case 4:
            f = 0.4f;
            break;
        case 5:
            f = 0.95f;
            break;
        default:
            break;
    }
    value *= f;
    return f;
}

// Leaves this tick's hull turn, in radians, in hull_turn_step, which traverse_turret and
// traverse_mounts add to their own steps. Run it before them, or they work with the previous
// tick's value.
void soldier::turn_vehicle(float seconds)
{
    vehicle* v = kind == SOLDIER_VEHICLE ? get_vehicle() : nullptr;
    if (!v) return;
    if (action != 4)
    {
        // Cleared while the unit is not turning, since the turret and mounts would otherwise go on
        // adding the last hull step.
        v->hull_turn_step = 0.0f;
        return;
    }
    anim.animation_speed = 1.0f;
    float r = finite_or_zero(v->row.real(29));
    if (has_route())
    {
        move_mode_factor(r);
        move_mode_factor(anim.animation_speed);
    }
    float c = seconds * r * kDegToRad;
    if (anim.turn_left) c = -c;
    heading += c;
    v->hull_turn_step = c;
}

void soldier::turn_in_place(float seconds)
{
    if (kind == SOLDIER_VEHICLE || crew_role == 1 || action != 4) return;
    if (kind == SOLDIER_GUN)
        heading += (anim.turn_left ? -1.0f : 1.0f) * seconds * 0.22439769f;
    else
    {
        const anim_record* rec = animation_record_for(anim.current_animation);
        // A record without frames turns as if it had one.
        const int frames = rec ? std::max(1, rec->word[anim_record::kFrameCount]) : 1;
        // Half a turn takes frames / 15 seconds, so an animation of 30 frames turns by pi / 2 per
        // second.
        heading += (anim.turn_left ? -1.0f : 1.0f) * 15.0f / static_cast<float>(frames) * seconds * kPi;
        if (heading > kTwoPi) heading -= kTwoPi;
    }
    // True when the shorter way to desired_heading is to the left. Once that no longer matches the
    // turn direction, the step has gone past the goal: turning left from 1.0 towards 0.9 may land
    // on 0.85, and the heading is then set to exactly 0.9 and the animation stopped.
    const bool a = (heading > desired_heading) != (std::fabs(heading - desired_heading) > kPi);
    if (a == anim.turn_left)
    {
        if (kind == SOLDIER_GUN) anim.animation_speed = anim.playback_multiplier = 1.0f;
        return;
    }
    heading = desired_heading;
    anim.animation_speed = anim.playback_multiplier = 0.0f;
}

void soldier::roll_wheels(float distance, float seconds)
{
    vehicle* v = get_vehicle();
    if (!v) return;
    const bool gun = kind == SOLDIER_GUN;
    for (wheel_part& w : v->wheels)
    {
        if (!w.frame) continue;
        // The angle shown is the one reached by the previous call; this tick's roll is added below
        // and appears on the next call.
        kit::FrameRotate(w.frame, {0, 0, 1}, w.angle, kit::Combine::PreConcat);
        // A wheel without a roll length does not roll.
        if (!(w.roll_length > 0.0f)) continue;
        if (action == 4)
        {
            const float t = finite_or_zero(v->row.real(25)) * kPi;
            float amount = 0.0f;
            if (has_route())
            {
                float rate = finite_or_zero(v->row.real(29));
                move_mode_factor(rate);
                // The turn's share of a full circle, times the circle's length t, gives the path
                // of the wheel. At 36 degrees per second for 0.5 seconds, with t 10 and a roll
                // length of 2, that is 0.05 * 10 / 2 * 360 = 90 degrees.
                amount = rate * 0.0027777778f * seconds * t / w.roll_length * 360.0f;
            }
            else
                amount = anim.playback_multiplier / w.roll_length * (gun ? 20.0f : 100.0f);
            // Turning left drives the wheels of side 2, turning right those of side 1. On the
            // other side a gun's wheels roll backwards, while a vehicle's stand still.
            const int turning = anim.turn_left ? 2 : 1;
            bool changed = false;
            if (w.side == turning)
            {
                w.angle += amount;
                changed = true;
            }
            else if (gun)
            {
                w.angle -= amount;
                changed = true;
            }
            if (changed && (w.angle > 359.0f || w.angle < -359.0f || !std::isfinite(w.angle))) w.angle = 0.0f;
            continue;
        }
        if (distance != 0.0f)
        {
            // One roll length is one full turn: distance 0.5 with a length of 2 adds 90 degrees.
            w.angle += distance / w.roll_length * 360.0f;
            if (w.angle > 359.0f || w.angle < -359.0f) w.angle = std::fabs(359.0f - w.angle);
            if (!std::isfinite(w.angle) || w.angle > 720.0f) w.angle = 0.0f;
        }
    }
}

void soldier::traverse_turret(float seconds)
{
    vehicle* v = get_vehicle();
    if (!v || !v->turret_frame) return;
    kit::FrameRotate(v->turret_frame, {0, 1, 0}, -v->turret_angle, kit::Combine::PreConcat);
    if (life_state >= 3) return;
    // Zero stands for no target, and the turret then keeps its angle relative to the hull.
    if (v->turret_target == 0.0f)
    {
        v->turret_step = 0.0f;
        return;
    }
    // turret_angle is in degrees from the hull, the target in radians from the world, so the
    // heading is added before the two are compared.
    v->turret_bearing = v->turret_angle * kDegToRad + heading;
    if (v->turret_bearing < 0.0f)
        v->turret_bearing += kTwoPi;
    else if (v->turret_bearing > kTwoPi)
        v->turret_bearing -= kTwoPi;
    float diff = std::fabs(v->turret_bearing - v->turret_target);
    if (diff < 0.01f)
    {
        v->turret_step = 0.0f;
        return;
    }
    // The direction is reversed when the way across zero is shorter: bearing 6.2 and target 0.1
    // differ by 6.1, so the turret counts up through the remaining 0.18.
    const bool down = (v->turret_bearing > v->turret_target) != (diff > kPi);
    if (diff > kPi) diff = kTwoPi - diff;
    // The hull's step is in radians; the turret counts degrees. The step stops on the target
    // rather than swinging past it.
    float step = seconds * finite_or_zero(v->row.real(31)) + v->hull_turn_step * kRadToDeg;
    step = std::min(step, diff * kRadToDeg);
    // traverse_mounts reads this step for parts 5 to 7, so the turret has to move before the
    // mounts in a tick.
    v->turret_step = down ? -step : step;
    v->turret_angle += v->turret_step;
    if (v->turret_angle > 360.0f)
        v->turret_angle -= 360.0f;
    else if (v->turret_angle < 0.0f)
        v->turret_angle += 360.0f;
}

void soldier::traverse_mounts(float seconds)
{
    vehicle* v = get_vehicle();
    if (!v) return;
    const ClumpWrapperClass* w = current_wrapper();
    const float model = (w ? w->GetHeading() : heading) * kRadToDeg;
    bool blocked = false;
    for (int p = 0; p < 8; ++p)
    {
        mount_part& m = v->mount_parts[p];
        if (p == 4 || !m.frame) continue;  // secondary mount 0 rides with the turret
        kit::FrameRotate(m.frame, {0, 1, 0}, -m.angle, kit::Combine::PreConcat);
        if (m.desired_bearing == 0.0f) continue;
        m.heading = v->part_heading(p);
        float e = std::fabs(m.heading - m.desired_bearing);
        // Within 0.03 radians, about 1.7 degrees, the order counts as done. Zero means no order,
        // so the mount then holds its angle until a new bearing is set.
        if (e < 0.03f)
        {
            m.desired_bearing = 0.0f;
            continue;
        }
        bool down = m.heading > m.desired_bearing;
        if (e > kPi) down = !down;
        // An arc_low of 360 marks a mount that turns all the way round; its angle wraps, while the
        // others are clamped to their arc.
        const bool free = m.arc_low == 360;
        if (blocked) continue;
        if (!free)
        {
            const float h = m.heading * kRadToDeg;
            const float r = p < 4 ? model : v->turret_bearing * kRadToDeg;
            float lo = std::trunc(static_cast<float>(m.centre - m.arc_low) + r);
            const float hi = std::trunc(static_cast<float>(m.centre + m.arc_high) + r);
            for (int i = 0; lo < 0.0f && i < 64; ++i) lo += 360.0f;
            float g = model + m.desired_bearing * kRadToDeg;
            for (int i = 0; g < 0.0f && i < 64; ++i) g += 360.0f;
            if ((lo < hi && lo < g && g < hi) || (lo >= hi && hi < g && g < lo))
            {
                blocked = true;
                continue;
            }
            if (e > kPi) e = kTwoPi - e;
            if (m.arc_low + m.arc_high >= 180)
            {
                float k = e * kRadToDeg;
                if (down)
                {
                    k = h - k;
                    if (k < 0.0f) k += 360.0f;
                    if ((lo < hi && k >= hi) || (lo >= hi && k <= hi)) down = false;
                }
                else
                {
                    k = h + k;
                    if (k > 360.0f) k -= 360.0f;
                    if ((hi >= lo && k <= lo) || (hi < lo && k >= lo)) down = true;
                }
            }
        }
        float a = static_cast<float>(m.speed) * seconds + v->hull_turn_step * kRadToDeg;
        if (p >= 5) a += v->turret_step;
        if (down) a = -a;
        float angle = m.angle + a;
        if (free)
        {
            if (angle > 360.0f)
                angle -= 360.0f;
            else if (angle < 0.0f)
                angle += 360.0f;
        }
        else
        {
            // With arc_low 20 and arc_high 30, an angle of 35 becomes 30 and -25 becomes -20.
            angle = std::min(angle, static_cast<float>(m.arc_high));
            angle = std::max(angle, static_cast<float>(-m.arc_low));
        }
        m.angle = finite_or_zero(angle);
    }
}
