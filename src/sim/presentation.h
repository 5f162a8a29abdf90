#pragma once
// What the battle tells the view: one record for each thing a player should
// see or hear, appended where it happens and in the order it happens. The view
// drains the list after the battle's tick (and after the turn engine's) and
// does what each record says in that order, so that its presentation generator
// draws the same numbers, and a player sees and hears the same, as when the
// battle played them itself.
//
// The simulation only appends: it never reads a record back, and the list is
// not part of the state hash. Records live until the view drains them or the
// next battle tick starts (a battle without a view drops them there).
// Main thread only.

#include <cstdint>
#include <vector>

#include "scenario/world_point.h"

enum class presentation_kind : std::uint8_t
{
    // number: the sound; at; flags kSteal: it may take a playing slot.
    sound,
    // number: the speech event; side: the speaker's side; at.
    speech,
    // number: the speech event; side: the speaker's side; heard where the camera stands.
    speech_at_camera,
    // A shot's muzzle flash and tracer. unit: the shooter; extra: the weapon instance slot;
    // number: the tracer's weapon kind; at: the shooter's fixed firing point (where the view
    // starts the tracer when it has no posed weapon to start it at); to: the impact;
    // flags kMounted: a crewman fired his instance's mount, kTracer: a tracer flies.
    shot,
    // A thrown grenade's flight. number: the grenade model (0, 1); extra: its ammunition type (3 smoke);
    // at: the raised start; to: the impact.
    grenade_throw,
    // number: the look (0-3); at; size; heading: the shell's flight heading.
    explosion,
    // A vehicle's engine in the tick. unit; number: the sound; at; extra: the battle's vehicle
    // records; flags kOut: immobilised, abandoned or destroyed.
    engine_sound,
    // A smoke particle released. number: the emitter; extra: the particle.
    smoke_release,
    // unit: its model changed (the file's render flags came with it).
    unit_model_changed,
    // unit: its tick reached the point where the view draws it or not (soldier::shown) and
    // moves the camera behind it when the camera follows it. at: its position; heading;
    // number: its stance; side: its kind.
    unit_ticked,
    // Every soldier has ticked and the buildings' near flags are set: the view cuts the
    // near ones away for its camera.
    building_cutaways,
    // The computer player's sector outlines. flags kShow: shown for `side` (else cleared).
    sector_outlines,
    // The camera jumps behind the next soldier of the local side. extra, number: the first and
    // the count of the battle's soldiers' poses as they stood.
    camera_next_soldier,
    // A battle's set-up put the camera over the middle of its world. at: the position;
    // to: yaw, pitch and roll.
    camera_placed,
    // The camera follows no soldier (the set-up's men are new).
    camera_follow_cleared,
    // The player's selection. unit: the soldier selected, -1 for none (the units go).
    selection,
    // Play time starts again at 0 and the frame clock counts from now.
    play_time_reset,
    // The battle's units and world are gone: the textures only they used may go too.
    textures_released,
    // text: a message the error box shows.
    message,
    // A support round on its way down. at: where it lands; number: the game ms until it lands.
    shell_incoming,
};

struct presentation_record
{
    static constexpr std::uint8_t kSteal = 1, kMounted = 2, kTracer = 4, kOut = 8, kShow = 16;

    presentation_kind what = presentation_kind::sound;
    std::uint8_t flags = 0;
    std::int32_t unit = -1;
    std::int32_t number = 0;
    std::int32_t side = -1;
    std::int32_t extra = -1;
    world_point at;
    world_point to;
    float size = 0.0f;
    float heading = 0.0f;
    // A static text (never freed), or null.
    const char* text = nullptr;
};

// A soldier as he stood when a record was made, in the battle's order.
struct presentation_pose
{
    std::int32_t slot = -1;
    std::int32_t group = -1;
    std::int32_t side = -1;
    std::int32_t kind = 0;
    std::int32_t stance = 0;
    world_point position;
    float heading = 0.0f;
    world_point forward;  // his model's facing (from the heading without a model)
};

class presentation_list
{
public:
    void append(const presentation_record& record) { records_.push_back(record); }
    // The pose's index, for a record's extra.
    std::int32_t append_pose(const presentation_pose& pose)
    {
        poses_.push_back(pose);
        return static_cast<std::int32_t>(poses_.size()) - 1;
    }
    const std::vector<presentation_record>& records() const { return records_; }
    const std::vector<presentation_pose>& poses() const { return poses_; }
    bool empty() const { return records_.empty(); }
    // Hands the records and poses so far, in order, to `records` and `poses` (emptied
    // first); the list is empty afterwards. The vectors trade their room, so draining
    // every tick allocates nothing.
    void take(std::vector<presentation_record>& records, std::vector<presentation_pose>& poses);
    void clear()
    {
        records_.clear();
        poses_.clear();
    }

private:
    std::vector<presentation_record> records_;
    std::vector<presentation_pose> poses_;
};

// The battle's list.
presentation_list& battle_presentation();

// Shorthands for the common records.
void present_sound(std::int32_t number, const world_point& at, bool steal);
void present_speech(std::int32_t event, std::int32_t side, const world_point& at);
void present_speech_at_camera(std::int32_t event, std::int32_t side);
// The camera jump, with the battle's soldiers as they stand now.
void present_camera_jump();
// A record with nothing but its kind (and the unit, for a selection).
void present(presentation_kind what, std::int32_t unit = -1);
// The battle's soldiers as they stand now, in the battle's order, appended to `out`.
void snapshot_battle_poses(std::vector<presentation_pose>& out);
