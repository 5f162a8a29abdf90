// Animation selection and control: action to request code, request code to
// animation number, and the start of the chosen animation.

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "env/world/clump_wrapper.h"
#include "platform/kit/model.h"
#include "platform/kit/random.h"
#include "platform/kit/world.h"
#include "platform/sys/diag.h"
#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/animation_codes.h"
#include "sim/presentation.h"
#include "sim/soldier_tick.h"
#include "sim/unit_model_files.h"
#include "sim/unit_models.h"
#include "sim/vehicle.h"
#include "util/random.h"

namespace
{
bool in_walk_set(int r)
{
    return r == 2 || r == 15 || r == 19 || r == 25 || (r >= 138 && r <= 143);
}

bool heavy_mg_class(int c)
{
    return c == 5 || c == 7 || c == 11 || c == 12;
}

bool is_moving(int action)
{
    return action == 4 || (action >= 20 && action <= 22);
}

int draw()
{
    return HB_Util::rand();
}

// The infantry column of a request by stance; -1 when the request has no row here.
int infantry_choice(const soldier& u, int code, int stance, int cur)
{
    const unit_animation& a = u.anim;
    const bool left = a.turn_left;
    switch (code)
    {
        case 3:
        case 20:
        case 26:
            return stance == 0 ? 26 : (stance == 1 ? 3 : 20);
        case 4:
        case 5:
        case 30:
        case 31:
        case 50:
        case 51:
        case 207:
            if (stance == 0) return left ? 31 : 30;
            if (stance == 1) return left ? 4 : 5;
            return left ? 51 : 50;
        case 6:
        case 33:
        case 47:
            return stance == 0 ? 33 : (stance == 1 ? 6 : 47);
        case 8:
        case 32:
        case 48:
            return stance == 0 ? 32 : (stance == 1 ? 8 : 48);
        case 11:
        case 29:
        case 45:
            return stance == 0 ? 29 : (stance == 1 ? 11 : 45);
        case 14:
        case 18:
        case 24:
            return stance == 0 ? 24 : (stance == 1 ? 14 : 18);
        case 121:
        case 122:
        case 123:
            if (u.anim_weapon_class != 0 && u.anim_weapon_class != 1) return 1;
            return stance == 0 ? 122 : (stance == 1 ? 121 : 123);
        case 197:
            return 29;
        case 198:
            return 13;
        case 199:
            if (cur >= 109 && cur <= 114) return cur;
            return stance == 0 ? 111 : (stance == 1 ? 109 : 113);
        case 200:
            if (cur == 100 || cur == 103 || cur == 106) return cur;
            return stance == 0 ? 100 : (stance == 1 ? 103 : 106);
        case 201:
        {
            const int s = a.stance_target != -1 ? a.previous_stance : stance;
            return s == 0 ? 29 : (s == 1 ? 11 : 45);
        }
        case 202:
            if (cur == 9 || cur == 27 || cur == 43 || cur == 100 || cur == 103 || cur == 106) return cur;
            return stance == 0 ? 27 : (stance == 1 ? 9 : 43);
        case 203:
            return fire_code_for_stance(stance);
        case 204:
            if (cur >= 67 && cur <= 96) return cur;
            if (stance == 0) return 87 + draw() % 10;
            if (stance == 1)
            {
                if (is_moving(u.action)) return (draw() & 1) ? 76 : 75;
                return 67 + (draw() & 7);
            }
            return 77 + draw() % 10;
        case 205:
            if (cur == 61 || cur == 64) return cur;
            return stance == 0 ? 63 : 60;
        case 208:
        {
            if (cur == 1 || cur == 17 || cur == 22 || cur == 41 || (cur >= 124 && cur <= 137)) return cur;
            const int r = draw() % 6;
            if (stance == 0) return r == 0 ? 22 : 132 + r;
            if (stance == 1) return r == 0 ? 1 : (r == 1 ? 17 : 122 + r);
            return r == 0 ? 41 : 127 + r;
        }
        case 209:
        {
            if ((cur >= 36 && cur <= 38) || cur == 66) return cur;
            static constexpr int kBlows[4] = {36, 37, 38, 66};
            return kBlows[draw() & 3];
        }
        case 210:
            if (stance == 0) return 21;
            return a.previous_stance != 0 ? (stance == 1 ? 42 : 40) : 23;
        case 211:
            if (cur == 12 || cur == 13 || cur == 35 || cur == 39 || cur == 46) return cur;
            if (stance == 0) return (draw() & 1) ? 39 : 35;
            if (stance == 1) return is_moving(u.action) ? 46 : ((draw() & 1) ? 13 : 12);
            return 46;
        default:
            return -1;
    }
}
}  // namespace

void unit_animation::reset()
{
    *this = unit_animation{};
    const auto faces = static_cast<std::uint32_t>(std::max(1, face_variant_count));
    face_variant = static_cast<std::int32_t>(kit::Random() % faces);
    look_variant = static_cast<std::int32_t>(kit::Random() % 35u);
    look_scale = static_cast<float>(kit::Random() % 40u) * 0.01f + 0.45f;
    marker_variant = static_cast<std::int32_t>(kit::Random() % 6u);
}

std::int32_t unit_animation::select(const soldier& u, std::int32_t code) const
{
    const int base = u.animation_base();
    const int cur = current_code;
    // Stances outside 0-2 read as standing; inserted requests outside the list play as asked.
    const int s = std::clamp(u.stance, 0, 2);
    if (code == INSERT_ACTION)
    {
        switch (insert_request)
        {
            case 53:
            case 55:
                return base + 53;
            case 54:
                return base + 54;
            case 56:
                return base + (s == 0 ? 58 : 56);
            case 57:
                return base + (s == 0 ? 59 : 57);
            case 204:
                code = 204;
                break;
            default:
                return base + (insert_request > 0 ? insert_request : 1);
        }
    }
    if (in_walk_set(code))
    {
        if (u.kind != SOLDIER_MAN) return base + 2;
        if (in_walk_set(cur)) return base + cur;
        static constexpr int kWalks[3][3] = {{25, 142, 143}, {2, 138, 139}, {19, 140, 141}};
        return base + kWalks[s][draw() % 3];
    }
    if (u.kind == SOLDIER_VEHICLE || u.kind == SOLDIER_GUN)
    {
        const bool vehicleUnit = u.kind == SOLDIER_VEHICLE;
        switch (code)
        {
            case 4:
            case 5:
            case 30:
            case 31:
            case 50:
            case 51:
            case 207:
                return base + (turn_left ? 4 : 5);
            case 8:
            case 32:
            case 48:
                return base + 8;
            case 11:
            case 29:
            case 45:
            case 121:
            case 122:
            case 123:
            case 199:
                return base + 1;
            case 14:
            case 18:
            case 24:
                if (vehicleUnit) return base + 2;
                break;
            case 197:
                return base + 29;
            case 198:
                return base + 13;
            case 200:
            case 202:
                return base + 9;
            case 203:
                if (vehicleUnit)
                    if (const vehicle* v = u.get_vehicle())
                    {
                        if (v->abandoned()) return base + 29;
                        if (v->immobilised()) return base + 28;
                    }
                return base + 10;
            case 208:
                return base + 1;
            case 211:
                return base + 12;
            default:
                break;
        }
    }
    const int r = infantry_choice(u, code, s, cur);
    return base + (r >= 0 ? r : code);
}

std::int32_t soldier::start_animation(std::int32_t code, bool fromStart)
{
    const int n = anim.select(*this, code);
    ClumpWrapperClass* w = nullptr;
    if (n == anim.current_animation && models && models->loaded_animation == n &&
        models->loaded_row == shown_animation_row(*this, n))
    {
        if (!fromStart) return n;
        // The same animation again: its model stays, its clocks go back to the first frame.
        rewind_models();
        w = current_wrapper();
    }
    else
    {
        prepare_animation(n);
        w = current_wrapper();
        if (!w)
        {
            // Never a box in a battle: one line per animation number, and the animation still runs.
            static std::set<int> reported;
            if (reported.insert(n).second)
                sys::DebugOut("start_animation() - Couldn't load anim: which_anim = " + std::to_string(n));
        }
        else
        {
            // A new model comes with the file's flags: the view sets them again.
            presentation_record r;
            r.what = presentation_kind::unit_model_changed;
            r.unit = slot;
            battle_presentation().append(r);
        }
    }
    anim.terrain_speed = 1.0f;
    anim.animation_speed = 1.0f;
    anim.current_animation = n;
    anim.time = 0.0f;
    anim.frame_counter = 0;
    anim.applied_frame = -1;
    anim.pending = 0.0f;
    anim.ended = false;
    const anim_record* rec = animation_record_for(n);
    anim.frame_count = rec ? std::max(1, rec->word[anim_record::kFrameCount]) : 10;
    anim.looping = rec ? rec->word[anim_record::kLoop] != 0 : true;
    // The unit's own copy: vehicles override it, the shared table stays as read.
    anim.distance_per_cycle = rec ? rec->real(anim_record::kDistance) : 0.0f;
    if (!std::isfinite(anim.distance_per_cycle) || anim.distance_per_cycle < 0.0f)
        anim.distance_per_cycle = 0.0f;
    anim.terrain_speed = anim.distance_per_cycle;
    anim.length = (models && w && models->duration > 0.0f) ? models->duration : animation_length_seconds(n);
    return n;
}

void soldier::animate_for_state(bool fireActionTaken)
{
    if (crew_role == 1) return;
    const int base = animation_base();
    const int rel = anim.current_animation - base;
    int b = anim.current_code;
    // A walk that is no longer a move ends with its slow-down before anything else.
    if (in_walk_set(rel) && !is_move_action(action))
        b = SLOW_TO_NEU;
    else if (action == 2)
        b = GENERIC_REST_AIM;
    else
    {
        switch (action)
        {
            case 1:
                b = RANDOM_REST;
                break;
            case 3:
                b = COWERING;
                break;
            case 4:
                b = UNIT_TURNING;
                break;
            case 12:
            case 13:
            {
                b = action == 12 ? GENERIC_AIM : GENERIC_FIRE;
                const int slot = key_frame_slot();
                // Slots 3 and 4 hold the grenade and close-combat rows, not instances.
                const weapon_instance* w =
                    (slot >= 0 && slot <= 2) ? get_weapon_instance(carried_weapons[slot]) : nullptr;
                const ::weapon_row* row =
                    (w && Weapon_data_base) ? Weapon_data_base->at(w->weapon_row) : nullptr;
                const int key = row ? row->word[::weapon_row::kKey] : 0;
                if (key >= 12027 && key <= 12029)
                    b = FAUST_CROUCH_FIRE;
                else if (slot == 3)
                    b = CROUCH_GRENADE;
                break;
            }
            case 14:
                b = SURRENDER;
                break;
            case 16:
                b = 6;
                break;
            case 20:
            case 21:
            case 22:
                if (find_action(4) == 0)
                    b = rel;
                else if (kind == SOLDIER_VEHICLE)
                    b = 2;
                else if (in_walk_set(rel) || rel == 3 || rel == 14 || rel == 18 || rel == 20 || rel == 24 ||
                         rel == 26)
                    b = rel;
                else if (kind == SOLDIER_MAN && heavy_mg_class(anim_weapon_class))
                    b = 14;
                else
                    b = 2;
                break;
            case 23:
                b = HAND_2_HAND;
                break;
            case 24:
                b = IMMOBILE;
                break;
            case 25:
                b = BAIL_OUT;
                break;
            case 26:
                b = DEATH;
                break;
            default:
                break;
        }
    }
    if (anim.override_active) b = anim.override_code;
    if (b != anim.current_code || fireActionTaken)
        anim.current_code = start_animation(b, fireActionTaken) - base;
}

int soldier::key_frame_slot() const
{
    if (crew_role == 1) return 0;
    if (fire.engaged && fire.weapon_slot >= 0) return fire.weapon_slot;
    if (fire.chosen_slot >= 0) return fire.chosen_slot;
    for (int i = 0; i <= 2; ++i)  // only slots 0-2 hold instances
        if (get_weapon_instance(carried_weapons[i])) return i;
    return 1;
}

void soldier::fire_key_frame_shot()
{
    // A crewman firing a main gun resolves his shot on the gun's key frame, when the mount bears.
    if (crew_role == 1 && fire.engaged)
    {
        if (!mount_bears_on_target()) return;
        const bool gunCrew = vehicle_unit && vehicle_unit->kind != SOLDIER_VEHICLE;
        weapon_instance* w = get_weapon_instance(carried_weapons[0]);
        const vehicle* v = get_vehicle();
        // Decided before the shot: a smoke round fired at a point is spent by launch_shot.
        const bool bigFlash = !gunCrew && w && v && v->main_gun_spent_on_key_frame(*w) &&
                              !(fire.area_fire && fire.ammunition_type == 3);
        // A gun crewman's shot is spent by launch_shot like a man's; a vehicle's main gun of a big
        // flash is not, so it is spent and counted here.
        const bool shot = fire.target_slot >= 0 ? fire_shot() : fire_area_shot();
        if (shot && bigFlash)
        {
            shot_effects(w);
            play_fire_sound(0);
            use_ammunition(w);
            if (count_shot()) key_frame_fire = 0;
        }
        return;
    }
    const int slot = key_frame_slot();
    // Grenades and close combat shoot through their own animation ends.
    weapon_instance* w = (slot >= 0 && slot < 3) ? get_weapon_instance(carried_weapons[slot]) : nullptr;
    shot_effects(w);
    play_fire_sound(0);
    if (w) use_ammunition(w);
    if (!count_shot()) return;
    soldier* pace = (crew_role == 1 && vehicle_unit) ? vehicle_unit : this;
    pace->queue_action(1, -1, 1000, 0);
    key_frame_fire = 0;
}

void soldier::key_frame_fire_step()
{
    soldier* pace = (crew_role == 1 && vehicle_unit) ? vehicle_unit : this;
    if (pace->anim.current_animation % 10 != 0) return;
    const anim_record* rec = animation_record_for(pace->anim.current_animation);
    if (rec && key_frame_fires(pace->anim.current_animation, pace->anim.frame_counter,
                               rec->word[anim_record::kEventFrame]))
        fire_key_frame_shot();
    ++pace->anim.frame_counter;
}

void soldier::animation_ended()
{
    const anim_record* rec = animation_record_for(anim.current_animation);
    int follow = (rec && rec->word[anim_record::kLoop] == 0 && rec->word[anim_record::kFollowUp] != -1)
                     ? rec->word[anim_record::kFollowUp]
                     : -1;
    const int base = animation_base();
    const int rel = anim.current_animation - base;
    // Shots, throws and close combat resolve as their animation ends; guns and vehicles rest after firing.
    continue_fire_sequence(rel);
    // An inserted or stance-change animation hands the unit back to its queue.
    if (anim.override_active && (anim.override_code == 206 || anim.override_code == 210))
    {
        if (anim.override_code == 210) anim.stance_target = -1;
        anim.override_active = false;
        anim.insert_request = -1;
    }
    switch (rel)
    {
        case 3:
        case 20:
        case 26:
            queue_action(1, -1, 0, 0);
            break;
        case 4:
        case 5:
        case 30:
        case 31:
        case 50:
        case 51:
            if (is_moving(action) && action != 4) follow = -1;
            break;
        case 6:
        case 33:
        case 47:
            queue_action(12, -1, 0, 0);
            break;
        case 9:
        case 16:
        case 27:
        case 43:
            queue_action(2, -1, 0, 0);
            break;
        case 12:
        case 13:
        case 35:
        case 39:
        case 46:
            if (action == 26)
            {
                anim.animation_speed = 0.0f;
                // The death speech is presentation only (its choice draws from the presentation
                // generator); the fire links are simulation: his target and attacker are freed.
                present_speech(13, side, position);
                release_fire_links();
                follow = -1;
            }
            break;
        case 29:
            if (kind == SOLDIER_VEHICLE) life_state = 3;
            break;
        case 53:
        case 54:
            if (stance != 0 && anim.previous_stance == 0) anim.set_stance(*this, 0);
            queue_action(21, -1, 1, 0);
            follow = 2;
            break;
        case 56:
        case 57:
        case 58:
        case 59:
            queue_action(21, -1, 1, 0);
            follow = 2;
            break;
        default:
            if ((rel >= 67 && rel <= 96) || rel == 204)
            {
                follow = -1;
                if (is_move_action(action))
                {
                    queue_action(21, -1, 1, 0);
                    follow = 2;
                }
                else
                    queue_action(1, -1, 0, 0);
            }
            break;
    }
    if (!anim.override_active && follow != -1) anim.current_code = start_animation(follow) - base;
}
