#pragma once
// Every unit on the battlefield: an infantryman (kind 0), or the record that
// stands for a group's gun (kind 1) or vehicle (kind 2). Lives in a slot of
// soldier_slots; streamed as "soldier" (men only: kinds 1 and 2 write nothing
// and declare size 0, so a stream never holds unwritten bytes). A read refuses
// a key or group slot outside its table, a rank outside -1..7 (-1: none yet),
// attributes outside -1000..2000 and counters outside 0..9999.
//
// Only the fields other modules rely on are kept; the behaviour blocks grow
// with the simulation.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scenario/data_bases.h"
#include "scenario/facts.h"
#include "scenario/fire_state.h"
#include "scenario/group_order.h"
#include "scenario/unit_actions.h"
#include "scenario/unit_route.h"
#include "scenario/world_point.h"
#include "util/archive.h"
#include "util/hb_string.h"
#include "util/object.h"
#include "util/stopwatch.h"

class vehicle;
class soldier;
class ClumpWrapperClass;
struct unit_model_set;
namespace kit
{
struct Hierarchy;
}

// The animation a unit plays and the speed values locomotion reads. The
// distance per cycle is the unit's own copy of the animation table's value,
// so a vehicle's override never leaks into the shared table.
struct unit_animation
{
    std::int32_t current_code = 1;       // relative index of the requested animation
    std::int32_t current_animation = 1;  // animation number (base + code)
    std::int32_t frame_counter = 0;
    std::int32_t applied_frame = -1;
    std::int32_t frame_count = 10;
    std::int32_t override_code = -1;
    std::int32_t insert_request = -1;
    std::int32_t previous_stance = 1;
    std::int32_t stance_target = -1;  // the stance being changed to while its transition plays
    bool override_active = false;
    bool turn_left = false;
    bool looping = true;
    // A non-looping animation has played to its end and that end was handled: it holds its last
    // pose until an animation starts (the same one again for the next shot of a burst).
    bool ended = false;
    float time = 0.0f;
    float length = 1.0f;  // seconds
    float pending = 0.0f;
    float distance_per_cycle = 0.0f;
    float speed_factor = 1.0f;
    float speed_max = 1.0f;
    float terrain_speed = 0.0f;
    float animation_speed = 1.0f;
    float playback_multiplier = 1.0f;
    std::int32_t start_mode = 1;  // the prepared record's word 6
    float gun_turn_time = 16.8f;
    // The unit's look, drawn from the kit generator when the record is reset.
    std::int32_t face_variant = 0;
    std::int32_t look_variant = 0;
    float look_scale = 0.45f;
    std::int32_t marker_variant = 0;
    float lod_distance = 45678.0f;

    // Not state: lod_distance (the view's).

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.current_code);
        visit(s.current_animation);
        visit(s.frame_counter);
        visit(s.applied_frame);
        visit(s.frame_count);
        visit(s.override_code);
        visit(s.insert_request);
        visit(s.previous_stance);
        visit(s.stance_target);
        visit(s.start_mode);
        visit(s.face_variant);
        visit(s.look_variant);
        visit(s.marker_variant);
        visit(s.look_scale);
        visit(s.gun_turn_time);
        visit(s.override_active);
        visit(s.turn_left);
        visit(s.looping);
        visit(s.ended);
        visit(s.time);
        visit(s.length);
        visit(s.pending);
        visit(s.distance_per_cycle);
        visit(s.speed_factor);
        visit(s.speed_max);
        visit(s.terrain_speed);
        visit(s.animation_speed);
        visit(s.playback_multiplier);
    }

    // The animation number for a request code by the selection table (stance and
    // kind columns, "keep" sets); draws from the standard generator only where the
    // table says random and no keep applied.
    std::int32_t select(const soldier& unit, std::int32_t code) const;
    // Back to the values before a battle, with four kit draws: face (below the
    // face-variant count), look, scale, marker.
    void reset();
    // Infantry only: heavy-MG classes refuse prone and stand; queues (-1,210,-750,0) then
    // (1,-1,0,0). False, with no stance change pending, when nothing changes.
    bool set_stance(soldier& unit, int newStance);
    // After a model is attached: the bone count and, for a man without a crew role, the weapon
    // bone of his class (kept in the unit's model set).
    void find_weapon_bone(kit::Hierarchy* hierarchy, soldier& unit) const;
    // The weapon bone scale step of one applied animation advance of an infantryman, on the
    // hierarchy's world matrices: hides the weapon after surrender and sizes the flash bone by
    // the flash frames (one kit random draw for a shown flash). True on the event frame. It
    // never changes the battle: shots are spent by fire control in the tick.
    bool update_weapon_bones(kit::Hierarchy* hierarchy, const soldier& unit) const;
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(unit_animation) == 104);

enum soldier_kind : std::int32_t
{
    SOLDIER_MAN = 0,
    SOLDIER_GUN = 1,
    SOLDIER_VEHICLE = 2,
};

// One carried or mounted weapon, in a slot of weapon_slots.
struct weapon_instance
{
    static constexpr std::uint8_t kFlagDisabled = 4, kFlagLoaded = 8, kFlagGiven = 16;

    std::int32_t slot = -1;
    std::int32_t weapon_row = -1;
    std::int32_t owner_slot = -1;
    std::int32_t owner_team = -1;
    std::int32_t value = -1;
    std::int32_t vehicle_slot = -1;
    std::int32_t mount_index = -1;
    std::int32_t mount_kind = -1;
    std::int32_t weapon_slot = -1;
    std::uint8_t flags = 0;
    std::int32_t loaded_type = -1;
    std::int32_t previous_type = -1;
    std::int32_t requested_type = -1;
    std::int32_t rounds = 0;
    std::int32_t counter = 0;
    std::int32_t magazine_average = 0;
    bool low_reported = false;
    bool out_reported = false;

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.slot);
        visit(s.weapon_row);
        visit(s.owner_slot);
        visit(s.owner_team);
        visit(s.value);
        visit(s.vehicle_slot);
        visit(s.mount_index);
        visit(s.mount_kind);
        visit(s.weapon_slot);
        visit(s.flags);
        visit(s.loaded_type);
        visit(s.previous_type);
        visit(s.requested_type);
        visit(s.rounds);
        visit(s.counter);
        visit(s.magazine_average);
        visit(s.low_reported);
        visit(s.out_reported);
    }

    // Ready for its slot: links -1, no ammunition loaded, flag bits 0-3 cleared. Returns 0.
    int reset(int newSlot);
    bool disabled() const { return flags & kFlagDisabled; }
    bool loaded() const { return flags & kFlagLoaded; }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(weapon_instance) == 68);

class soldier : public HB_Util::Object
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static int Register();
    static constexpr int kWeaponSlotsCarried = 5;
    static constexpr int kAmmoTypes = 5;

    soldier();
    // For saved forces: identity, kind, facts, part of the unit row and the
    // weapon choice; everything else (weapons, orders) starts new.
    soldier(const soldier& source);
    soldier& operator=(const soldier&) = delete;
    ~soldier() override;

    const HB_Util::ClassDescriptor* GetClass() const override { return &ClassInfo; }
    // Reads a man's record; clears model_created.
    void Read(HB_Util::ObjectStream& stream) override;
    // Nothing for kinds 1 and 2.
    HB_Util::ObjectStream& Write(HB_Util::ObjectStream& stream) const override;
    int GetSerializedSize() const override;
    void FeedHash(HB_Util::StateHash& hash) const override { HB_Util::HashFields(*this, hash); }
    int GetMemorySize() const override;
    std::uint8_t Checksum() const override;

    // Facts words streamed after the name: attributes 7-14 (rank first), the
    // first five battle counts 27-31, the six medal counters 34-39.
    static constexpr int kStreamAttributeFirst = 7, kStreamAttributeCount = 8;
    static constexpr int kStreamCountFirst = 27, kStreamCountCount = 5;
    static constexpr int kStreamMedalFirst = 34, kStreamMedalCount = 6;

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Object::Serialize(ar);
        ar.Fixed(stream_value, std::int32_t{0});
        ar.Value(facts.word[soldier_facts::kKey]);
        ar.Value(group_slot);
        std::string name(facts.get_name());
        ar.Text(name);
        if constexpr (Archive::kReading) facts.set_name(name);  // cut to the facts' room
        ar.Values(facts.word + kStreamAttributeFirst, kStreamAttributeCount);
        ar.Values(facts.word + kStreamCountFirst, kStreamCountCount);
        ar.Values(facts.word + kStreamMedalFirst, kStreamMedalCount);
        ar.Check(StreamedValuesValid());
    }
    bool StreamedValuesValid() const;

    bool is_man() const { return kind == SOLDIER_MAN; }
    bool is_fit() const { return condition == 1 || condition == 2; }

    // --- set-up for a battle ---
    void battle_reset();
    void scen_init_unit();
    // The instance's weapon slot index, -1 when no instance slot is free.
    int create_weapon_instance(int weaponRow, int weaponSlot);

    // --- weapons (subsystem 3 supplies weapon_row and get_vehicle) ---
    // Slots 0-2 from their instance (-1 empty), slot 3 row 1, slot 4 row 0, else -1.
    int weapon_row(int weaponSlot) const;
    // The vehicle record of the soldier's vehicle slot, or null.
    vehicle* get_vehicle() const;
    // At set-up: the first weapon of slots 0-2 gives the animation class and id; unarmed class 0.
    void choose_weapon_animation();
    // Every tick: the weapon held (forced, fired or selected slot) gives them; slots 3 and 4,
    // an empty slot and model codes 12027-12029 leave them as they are.
    void update_weapon_animation();
    int current_weapon_slot() const;
    int rounds_available(int weaponSlot, int type) const;
    int use_ammunition(weapon_instance* instance);
    HB_Util::String weapon_name(int weaponSlot) const;
    int weapon_picture(int weaponSlot) const;

    // --- placement (the parts the deployment needs) ---
    void set_grid_position(const world_point& point, int mode);
    void set_destination(const world_point& point, int mode);
    void place_at(const world_point& point, bool useTeamFacing);
    void set_pose(const world_point& point, float newHeading);
    // A crewman's stance and heading at his seat on `v` (null: none): crouched facing
    // `hullHeading`, standing at a turret weapon facing the turret, or facing a mount
    // that traverses on its own.
    void take_seat(const vehicle* v, float hullHeading);
    // Sets model_pitch and model_roll for the pose and stance (the pose the battle reads its bones from).
    void tilt_to_ground();
    // Each tick: face the soldier in the fire state's target slot, or with none and no
    // target point held, the last attacker while under fire. Not while moving or turning,
    // nor while a turn already waits in the action queue.
    void turn_to_target();
    // The best cover cell near the point: its x and z become the cell's and the
    // result is the cell's place in the footprint. -1, with the point unchanged,
    // for a crew member or when no cell up to size 20 qualifies. One draw per size tried.
    int find_cover_cell(world_point& point, int searchSize, float facing, int mode, int footprintMode);
    // The same with footprint mode 0; false when nothing was found.
    bool find_cover_cell(world_point& point, int searchSize, float facing, int mode)
    {
        return find_cover_cell(point, searchSize, facing, mode, 0) >= 0;
    }
    // The cells of the cover map that search (footprint mode 0) reads if run
    // now, into `cells`; returns the sector of them it reads.
    int cover_search_cells(const world_point& point, int searchSize, float facing,
                           std::vector<int>& cells) const;
    // The cells it may read a little later, as cover_search_possible_reads gives them.
    int cover_search_possible_cells(const world_point& point, int searchSize, float facing, int freeNow,
                                    std::vector<int>& cells) const;

    // The two bytes of a cell's cover record for a sector 0-7: blocked share x 255 and mean
    // blocking distance; 0 without a cover map or for a cell or sector outside it.
    int cover_fraction(int cell, int sector) const;
    int cover_distance(int cell, int sector) const;
    // The world position of frame (bone) `frame` of the unit's current model, from its posed
    // world matrix; true when found. Otherwise false, with `out` the eye point. Posing runs
    // only where models load, so the result is for effects only, never for the battle.
    bool frame_position(world_point& out, const anim_record* record, int frame) const;

    // --- the think step ---
    bool think();
    void update_danger();
    void check_ammunition();
    bool share_ammunition();
    bool check_morale();
    // Magazines of types 0, 1, 2 and 4 in a weapon slot (smoke is not ammunition).
    int magazines_in_slot(int weaponSlot) const;
    // False for a level outside 0-6.
    bool set_morale(int level);
    int leader_bonus() const;
    bool check_situation();
    bool choose_posture();
    bool update_hatch();
    int nearest_enemy_group() const;
    int nearest_enemy_group_distance() const;

    // --- cover moves, death, surrender ---
    // Posture 0 stand, 1 crouch, 2 prone. The move starts after baseDelay +
    // rand % randomRange ms; a range of 0 or less adds nothing and draws nothing.
    void move_to_cover(const world_point& point, int posture, int randomRange, int baseDelay);
    // The posture a move of the order kind takes: an assault runs upright, a
    // cautious move crawls, and a march crawls too while the man is under fire
    // or his block is dangerous (kDangerousBlock); guns and vehicles by kind alone.
    int posture_for_move(int orderKind) const;
    // The posture a move in `posture` is made in: a man carrying a weapon
    // that keeps him upright does not crawl (2 becomes 1).
    int carried_posture(int posture) const;
    // The first cover search's size at the end of a move in that posture:
    // vehicles 2 cells, men of a team with its own weapon 3, others 6, 5 or 4
    // from posture 0 to 2.
    int move_search_size(int posture) const;
    // What a move in `posture` ends with, as move_to_cover makes it and the
    // cover schedule forecasts it from one rule: the posture carried, the
    // stance the man is then in, and his first cover search's size and mode.
    struct cover_move
    {
        int posture = 0, stance = 0, search_size = 0, search_mode = 0;
    };
    cover_move cover_move_for(int posture) const;
    // The stance the man is in once told to take `newStance`: guns and
    // vehicles have none, heavy machine-gun crews only crouch.
    int stance_taken(int newStance) const;
    // The pace a move starts with (the action it runs as): 20 crawl, 21
    // average, 22 run; a man's by his stance, a gun's or vehicle's by its move mode.
    std::int32_t move_pace() const;
    static constexpr std::int32_t kDangerousBlock = 500;
    void die();
    void surrender();
    void show_knocked_out();
    void show_disabled();
    void release_fire_links();
    int terrain_stance_check();
    void surface_height(world_point& point);
    bool team_armed_flag() const;
    bool is_vehicle() const { return kind >= 1 && kind <= 3; }

    // --- fire control ---
    bool fire_at_unit(int targetSlot, bool armoured, bool forced);
    bool fire_at_location(const world_point& point, bool smoke, bool forced);
    bool choose_weapon(bool area, bool targetIsVehicle, bool smoke, bool forced);
    int aim_time() const;
    bool queue_fire();
    bool fire_shot();
    bool fire_area_shot();
    bool strike();
    float hit_multiplier() const;
    void launch_shot();
    // Counts a spent shot; at the burst's length the count restarts and the burst ends (true).
    bool count_shot();
    void end_burst();
    void end_area_burst();
    // The one raise of a target's fired_on_count per aimed burst, and its one lowering: any
    // earlier raise is released first, and a release without a raise does nothing.
    void mark_fired_on(soldier& target);
    void release_fired_on();
    // The shot's flash and tracer for the view (and its shell); `instance` is the weapon fired
    // (null: none carried).
    void shot_effects(weapon_instance* instance);
    // The world point a crewman's shot leaves his mount from; false (muzzle unchanged) when the
    // mount has no model part.
    bool crew_muzzle(const weapon_instance* instance, world_point& muzzle) const;
    // The weapon's fire sound for the view; `variant` is reserved for the animation's sound choice.
    void play_fire_sound(int variant);
    // A fire, throw or close-combat animation of relative code `code` ended: the shot is
    // resolved (and spent once, by launch_shot), and the burst goes on or ends.
    void continue_fire_sequence(int code);
    // A crewman turns his mount, the turret, or the whole gun or vehicle toward `point`.
    void aim_mount(const world_point& point);
    // The crewman's shot of the tick: at once from a secondary or other mount, through the
    // vehicle unit's fire key frame from the main gun; nothing when the mount cannot bear.
    void crew_fire();
    // The crewman's mount can bear on his target point (the vehicle's traverse test).
    bool mount_bears_on_target() const;
    bool close_to_melee(bool forced);
    bool can_engage_at_range(int range) const;
    bool has_panzerfaust() const;
    void take_mount(vehicle& v, int mountKind, int mount);
    void leave_mount();
    // Fills the target geometry from the target unit or the point.

    // --- hits ---
    bool armour_stops(int location, int penetration, int cover) const;
    void take_hit(int location, int severity, soldier* shooter);
    void hit_target_unit();
    void hit_target_vehicle();

    // --- order intake (soldier_orders.cpp) ---
    // A move by `offset` from point A of the last queued move (appending) or
    // from the pose position (replacing).
    bool add_relative_move_order(bool append, std::int32_t kind, std::int32_t value,
                                 const world_point& target, const world_point& offset);
    // Appended only when asked and the last queued order is a move.
    bool add_defend_order(bool append, std::int32_t kind, std::int32_t value, std::int32_t facing,
                          std::int32_t range, std::int32_t arc);
    bool add_fire_location_order(bool append, std::int32_t kind, std::int32_t value,
                                 const world_point& point);
    bool add_fire_group_order(bool append, std::int32_t kind, std::int32_t value, std::int32_t targetGroup);

    // Mode 0 a waypoint was reached: on to the next one, or at the end of the
    // path the leg is done and reported (code 0). Mode 1 the vehicle's route
    // ended: done, reported with code 9. Other modes do nothing.
    void next_waypoint(int mode);
    // The team passes the code to the group; a result other than -1 is queued as an action.
    int notify_team(int code);

    // --- sight (sim/spotting.cpp) ---
    bool can_see(const soldier& target) const;
    // True only when can_see(target) is surely false from what is already known
    // (too far to be spotted without a line, and that line remembered blocked);
    // walks no line and changes nothing, so it may be asked first in any order.
    bool surely_unseen(const soldier& target) const;
    bool sight_test(const soldier& target, float viewHeading, float eyeHeight) const;
    bool sight_test_own(const soldier& target) const;
    bool auto_spotted(const soldier& target, float distance) const;
    // No field of view: for aiming at a target already chosen.
    bool can_see_for_fire(const soldier& target) const;
    bool can_see_point(const world_point& point) const;
    // The eye height above the position for the soldier's stance.
    float stance_eye_height() const;
    // Marks every enemy this soldier can see as spotted for 2000 ms.
    void spot_enemies();
    // Counts spotted_time down and sets shown / shown_code for the local side (the view
    // draws what is shown, view/unit_view.h).
    void update_player_visibility(std::int32_t frameMs);

    // --- carrying out the order in force (sim/soldier_execute.cpp) ---
    bool execute_order();
    AIGroupOrder order_in_force() const;
    std::int32_t order_kind() const;
    // Soldier slots, -1 for none; the winner becomes chosen_target.
    int choose_target(int groupSlot);
    int choose_order_target(int orderKind);
    bool in_order_sector(const soldier* target, int orderKind) const;
    int target_score(const soldier* target) const;
    void face_threat();
    bool smoke_contact();

    // --- action queue and turning ---
    // Queue rules in action_queue::queue (surrender marker 6 takes only 26; a crew member's queue is
    // cleared).
    bool queue_action(std::int32_t type, std::int32_t value, std::int32_t duration, std::int32_t parameter);
    void clear_actions();
    void pop_action();
    void record_action(const action_entry& e) { actions.record_action(e); }
    int find_action(std::int32_t type) const { return actions.find(type); }
    int find_action_value(std::int32_t value) const { return actions.find_value(value); }
    int find_in_history(std::int32_t value) const { return actions.find_in_history(value); }
    // Reason 21 a move, 100 a vehicle's turret, 0 otherwise.
    void turn_towards(const world_point& point, int reason);
    // Mount 4 is the turret (its target and aim point); 0-3 and 5-7 a mount part's bearing.
    void turn_mount(const world_point& point, int mount);
    // Idle behaviour (rules in idle_state); step_idle also runs the finished step's callback.
    bool request_idle(std::int32_t kind, std::int32_t delay, const world_point& point)
    {
        return idle.request_idle(kind, delay, point.x, point.y, point.z);
    }
    void clear_idle_requests() { idle.clear_idle_requests(); }
    bool take_idle_request(std::int32_t frameMs) { return idle.take_idle_request(frameMs); }
    void step_idle(std::int32_t frameMs);

    // --- the tick (step order fixed) ---
    void tick(std::int32_t frameMs);
    void update_timers(std::int32_t frameMs);
    // Stops fire at a target slot that names no fit soldier in action (the target's own burst ends).
    void drop_dead_target();
    // Under fire with no target and nothing queued: the team hears of it (event 1), once for each
    // new attacker rather than every tick (step 4 of the timers).
    void report_fire_to_team();
    void check_idle_motion(std::int32_t frameMs);
    // True when a fire or close-combat action took effect: the shot, throw or blow it starts
    // plays its animation from the first frame.
    bool run_actions(std::int32_t frameMs);
    // Picks the animation for the action (or the value-only override) and starts it when it
    // changed; with `fireActionTaken` it starts again even when it did not, so each shot of a
    // burst plays an animation of its own (whose end resolves it).
    void animate_for_state(bool fireActionTaken = false);
    void run_idle_callback(std::int32_t callback);
    // A vehicle's engine sound near the camera (presentation only: no simulation state).
    void update_engine_sound();
    // The relative animation base: weapon class x 500 for men, the vehicle block's base otherwise.
    int animation_base() const;

    // --- movement ---
    // Builds `route` from start to destination over the battle's path grid; false when there is none.
    bool plan_route(const world_point& start, const world_point& target);
    // A fresh route from where he stands (giving way, going round); when there is none he
    // rests and walks on to his destination on the retry delay. False when there was none.
    bool replan_route(const world_point& target);
    // Rests now and queues the walk again after the retry delay.
    void wait_to_walk_again();
    void clear_path();
    bool has_route() const { return route.spline != nullptr; }
    float move_distance(float seconds);
    // Multiplies `value` by the factor of the vehicle's move mode (3: 0.1, 4: 0.4, 5: 0.95,
    // 6 and any other mode: 1) and returns the factor.
    float move_mode_factor(float& value) const;
    // The turn on the spot of action 4 and the model parts' motion, for one tick of `seconds`.
    void turn_vehicle(float seconds);
    void turn_in_place(float seconds);
    void roll_wheels(float distance, float seconds);
    void traverse_mounts(float seconds);
    void traverse_turret(float seconds);
    void move_along_route(std::int32_t frameMs);
    int check_route_ahead();
    int avoid_blocked_cell(int cell);
    // The vault test over the next two route cells (`low`: the cell is a low obstacle): a divider
    // hit within 2.5 ahead stands the man up and queues the vault (-1,206,-10,0). Not again while
    // a 206 is in the history. True when a vault was queued.
    bool try_vault(const bool low[2]);
    int give_way(int cell);
    // Ends a leg: the route goes, the destination is kept, the unit rests.
    // When neither the soldier's order in force nor the group's is a move, a
    // unit still under way ends the leg without reporting it, and a unit at
    // rest is left alone (false).
    bool arrive();
    void halt();
    // Moves the soldier's occupancy mark to the cell of its position (its own mark only).
    void update_occupied_cell();
    // A non-looping animation reached its end (once for each time it plays): follow-ups,
    // inserted animations, and the shot, throw or blow of a fire sequence.
    void animation_ended();

    // --- models and animation (sim/unit_models.cpp, sim/animation_select.cpp) ---
    // Advances the current model's hierarchy by `seconds`, places its root at the
    // soldier's pose and updates the matrices; infantry then scale the weapon bones.
    void advance_models(float seconds);
    // The hierarchies of the models in use go back to their animations' first frame.
    void rewind_models();
    // Selects the animation for a request code, prepares its model and starts it;
    // returns the animation number. An animation already playing goes on as it is, unless
    // `fromStart`: then it plays again from its first frame.
    std::int32_t start_animation(std::int32_t code, bool fromStart = false);
    // Makes the model and animation of animation `number` current (no file read when cached).
    void prepare_animation(std::int32_t number);
    void load_unit_model(std::int32_t number, std::int32_t model, const anim_record& row);
    void load_second_model(std::int32_t number, std::int32_t model);
    int model_number_for(const anim_record& row) const;
    // While key_frame_fire is set: the shot on the event frame of the pacing unit's fire
    // animation (animation numbers that are multiples of 10 only).
    void key_frame_fire_step();
    // The shot of a fire key frame (a gun's crew): effects, sound, one use of the firing slot's
    // ammunition and one count in the burst; the burst's last shot rests the gun and clears the flag.
    void fire_key_frame_shot();
    // The slot a key-frame shot uses: crew 0, else the engaged slot, else the chosen one,
    // else the first slot holding a weapon, else 1.
    int key_frame_slot() const;
    unit_model_set& model_set();
    // The wrapper of the unit's own model in use, or null when none is loaded.
    ClumpWrapperClass* current_wrapper() const;
    void release_models();

    // --- record carried between battles ---
    void set_rank_class();
    void roll_attributes();
    // A soldier who cannot serve on becomes a new recruit, named from `draw`.
    void take_over_record(const soldier& source, bool keepRank, random_draw& draw);
    // A fresh record: a name drawn from `draw`, rolled attributes, no kills or medals.
    void new_recruit(random_draw& draw);
    // Medal 0-5 (others ignored): the counter grows; medals 0-4 raise the morale
    // threshold (facts word 9) by the returned gain, also kept in facts word 47
    // and as the kind's entry of medal_gain.
    std::int32_t award_medal(int medal);
    // Takes back one medal m that was given: the counter drops and word 9 loses
    // exactly the gain the kind's last award gave (nothing more once that was
    // taken back). False, with nothing changed, when the counter is already 0
    // or m is outside 0-5.
    bool revoke_medal(int medal);
    // This live soldier's copy in the scenario's result_list (also changed by
    // award_medal and revoke_medal); null when there is none.
    soldier* result_record() const;
    // The gain of the last award of each valour medal kind that is not taken back.
    std::int32_t medal_gain[5] = {};

    // Identity.
    std::int32_t slot = -1;
    std::int32_t team_slot = -1;
    std::int32_t group_slot = -1;
    std::int32_t group_value = -1;
    std::int32_t vehicle_slot = -1;
    std::int32_t reserved_identity = -1;
    std::int32_t side = -1;
    std::int32_t player = -1;

    // Pose.
    world_point position;
    world_point deployed_position;
    float heading = 0.0f;
    std::int32_t cell_index = 0;
    std::int32_t previous_cell = 0;
    std::int32_t destination_cell = 0;
    std::int32_t grid_x = 0, grid_z = 0, previous_grid_x = 0, previous_grid_z = 0;
    std::int32_t direction8 = 0;
    std::int32_t vehicle_record = -1;
    std::int32_t mount_index = -1;
    std::int32_t crew_role = 0;
    std::int32_t kind = SOLDIER_MAN;
    soldier* vehicle_unit = nullptr;
    std::int32_t stance = 2;
    std::int32_t animation_value = -1;
    float scale[3] = {1.0f, 1.0f, 1.0f};

    soldier_facts facts;
    unit_row unit_row_copy;

    // Links: the seven lists (0-3 sides, 4 team, 5 group, 6 scenario).
    soldier* list_next[kSoldierLinkCount] = {};
    std::int32_t team_index = -1;

    // Model and weapons.
    std::int32_t model_index = 0;
    std::int32_t carried_weapons[kWeaponSlotsCarried] = {-1, -1, -1, -1, -1};
    std::int32_t weapon_values[2] = {0, 0};
    std::int32_t stream_value = -1;  // 0 once read from a stream or made a recruit; always written as 0
    bool model_created = true;
    std::int32_t ammunition[kWeaponSlotsCarried][kAmmoTypes] = {};
    std::int32_t armour[3] = {};
    std::int32_t unit_values[3] = {};
    std::int32_t unit_word16 = 0;

    // Behaviour state.
    bool pending_arrival = false;
    std::int32_t cover_search_size = 0;
    float eye_height[4] = {};
    fire_state fire;
    IntervalTimer behaviour_timer;

    // Movement.
    world_point destination;
    route_waypoint path[kRouteWaypoints];
    std::int32_t path_index = 0;
    std::int32_t path_count = -1;

    // Condition.
    std::int32_t life_state = 0;
    std::int32_t condition = 0;
    std::int32_t morale_level = 0;
    std::int32_t morale_threshold = 0;
    std::int32_t morale_threshold_copy = 0;
    std::int32_t cover = 0;
    std::int32_t concealment = 0;
    float cover_facing = 0.0f;
    bool out_of_action = false;
    std::int32_t danger = 0;  // the block's danger for the soldier's side, copied at each think step
    std::int32_t wound_count = 0;
    std::int32_t move_posture = 0;     // posture of the last cover move: 0 stand, 1 crouch, 2 prone
    std::int32_t building_index = -1;  // the building whose floor the unit stands on
    std::int32_t fire_delay_factor = 1000;
    bool close_assault[3] = {};     // closing in, approaching, fighting hand to hand
    std::int32_t rounds_ready = 0;  // rounds of the chosen slot and type at the start of a burst
    IntervalTimer share_timer;
    IntervalTimer fired_on_timer;

    // Visibility, attack record, action.
    bool shown = false;
    bool spotted = false;              // seen by an enemy in the last spotting pass
    std::int32_t spotted_time = 0;     // ms the unit stays shown after it was last seen
    std::int32_t shown_code = 0;       // 3 while shown
    soldier* chosen_target = nullptr;  // the last winner of the target search
    std::int32_t fired_on_count = 0;
    std::int32_t fired_on_reported = 0;  // fired_on_count when the team last heard of it
    soldier* last_attacker = nullptr;
    std::int32_t action = 0;

    // Tick state.
    action_queue actions;
    idle_state idle;
    unit_animation anim;
    unit_route route;
    std::int32_t previous_action = 0;
    float desired_heading = 0.0f;
    std::int32_t anim_weapon_class = 0;
    std::int32_t anim_weapon_id = 0;
    std::int32_t surrender_marker = 0;
    std::int32_t key_frame_fire = 0;
    std::int32_t fire_delay = 0;
    std::int32_t move_retries = 0;
    float vehicle_speed = 0.0f;

    AIGroupOrderList orders;
    IntervalTimer situation_timer;
    IntervalTimer smoke_timer;

    // The unit's clumps (presentation and bone positions; not hashed: every value
    // the simulation reads from them is a function of the hashed animation state).
    std::unique_ptr<unit_model_set> models;
    // The model's tilt along and across its heading on sloping ground (radians, positive
    // dips the front and the right side; drawing only, set by set_pose).
    float model_pitch = 0.0f;
    float model_roll = 0.0f;

    // The battle's state of a soldier, in the state hash's order. Not state: the
    // streamed value and model_created (the record's stream), shown and shown_code
    // (what the local player is shown), the models and the model's tilt (what the
    // battle poses and reads its bones from). Whether the unit is drawn and its
    // engine sound are the view's alone (view/unit_view.h).

    template <class Self, class Visit>
    static void visit_state(Self& s, Visit&& visit)
    {
        visit(s.slot);
        visit(s.team_slot);
        visit(s.group_slot);
        visit(s.group_value);
        visit(s.vehicle_slot);
        visit(s.reserved_identity);
        visit(s.side);
        visit(s.player);
        visit(s.position);
        visit(s.deployed_position);
        visit(s.heading);
        visit(s.cell_index);
        visit(s.previous_cell);
        visit(s.destination_cell);
        visit(s.grid_x);
        visit(s.grid_z);
        visit(s.previous_grid_x);
        visit(s.previous_grid_z);
        visit(s.direction8);
        visit(s.vehicle_record);
        visit(s.mount_index);
        visit(s.crew_role);
        visit(s.kind);
        visit(s.vehicle_unit);
        visit(s.stance);
        visit(s.animation_value);
        visit(s.scale);
        visit(s.facts.word);
        visit(s.unit_row_copy.word);
        visit(s.list_next);
        visit(s.team_index);
        visit(s.model_index);
        visit(s.carried_weapons);
        visit(s.weapon_values);
        visit(s.ammunition);
        visit(s.armour);
        visit(s.unit_values);
        visit(s.unit_word16);
        visit(s.medal_gain);
        visit(s.pending_arrival);
        visit(s.cover_search_size);
        visit(s.eye_height);
        visit(s.fire);
        visit(s.behaviour_timer);
        visit(s.destination);
        visit(s.path);
        visit(s.path_index);
        visit(s.path_count);
        visit(s.life_state);
        visit(s.condition);
        visit(s.morale_level);
        visit(s.morale_threshold);
        visit(s.morale_threshold_copy);
        visit(s.cover);
        visit(s.concealment);
        visit(s.cover_facing);
        visit(s.out_of_action);
        visit(s.danger);
        visit(s.wound_count);
        visit(s.move_posture);
        visit(s.building_index);
        visit(s.fire_delay_factor);
        visit(s.close_assault);
        visit(s.rounds_ready);
        visit(s.share_timer);
        visit(s.fired_on_timer);
        visit(s.spotted);
        visit(s.spotted_time);
        visit(s.chosen_target);
        visit(s.fired_on_count);
        visit(s.last_attacker);
        visit(s.action);
        visit(s.actions);
        visit(s.idle);
        visit(s.anim);
        visit(s.route);
        visit(s.previous_action);
        visit(s.desired_heading);
        visit(s.anim_weapon_class);
        visit(s.anim_weapon_id);
        visit(s.surrender_marker);
        visit(s.key_frame_fire);
        visit(s.fire_delay);
        visit(s.move_retries);
        visit(s.vehicle_speed);
        visit(s.orders);
        visit(s.situation_timer);
        visit(s.smoke_timer);
        visit(s.fired_on_reported);
    }
};
// Its size changes with its fields: a new one is visited in visit_state or named there as not state.
static_assert(sizeof(soldier) == 4480);

// The name of a weapon row, or empty text for an index outside the table.
HB_Util::String weapon_row_name(int row);
