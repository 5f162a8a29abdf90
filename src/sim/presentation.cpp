/*
 * Builds the records and soldier poses the battle leaves for the view and appends them to one
 * shared list. Each helper fills only the fields its kind of record uses; the rest keep their
 * defaults. A camera jump's record refers to stored poses by index, so take() hands over both
 * vectors together.
 */
#include "sim/presentation.h"

#include <cmath>

#include "env/world/clump_wrapper.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"

void presentation_list::take(std::vector<presentation_record>& records, std::vector<presentation_pose>& poses)
{
    // Clearing has to come before the swap: the caller's old vector becomes the list's storage,
    // and leftover records would come out again at the next drain.
    records.clear();
    records.swap(records_);
    poses.clear();
    poses.swap(poses_);
}

presentation_list& battle_presentation()
{
    static presentation_list list;
    return list;
}

void present_sound(std::int32_t number, const world_point& at, bool steal)
{
    presentation_record r;
    r.what = presentation_kind::sound;
    r.number = number;
    r.at = at;
    r.flags = steal ? presentation_record::kSteal : 0;
    battle_presentation().append(r);
}

void present_speech(std::int32_t event, std::int32_t side, const world_point& at)
{
    presentation_record r;
    r.what = presentation_kind::speech;
    r.number = event;
    r.side = side;
    r.at = at;
    battle_presentation().append(r);
}

void present_speech_at_camera(std::int32_t event, std::int32_t side)
{
    presentation_record r;
    r.what = presentation_kind::speech_at_camera;
    r.number = event;
    r.side = side;
    battle_presentation().append(r);
}

void present(presentation_kind what, std::int32_t unit)
{
    presentation_record r;
    r.what = what;
    r.unit = unit;
    battle_presentation().append(r);
}

void snapshot_battle_poses(std::vector<presentation_pose>& out)
{
    const scenario* battle = current_scenario.Get();
    for (const soldier* s = battle ? battle->first_soldier : nullptr; s; s = s->list_next[6])
    {
        presentation_pose p;
        p.slot = s->slot;
        p.group = s->group_slot;
        p.side = s->side;
        p.kind = s->kind;
        p.stance = s->stance;
        p.position = s->position;
        p.heading = s->heading;
        // Heading 0 looks along -z.
        kit::V3 forward{std::sin(s->heading), 0.0f, -std::cos(s->heading)};
        if (const ClumpWrapperClass* model = s->current_wrapper()) model->GetForward(forward);
        p.forward = {forward.x, forward.y, forward.z};
        out.push_back(p);
    }
}

void present_camera_jump()
{
    static std::vector<presentation_pose> poses;
    // The snapshot only appends, so the poses of the previous jump must go first.
    poses.clear();
    snapshot_battle_poses(poses);
    presentation_list& list = battle_presentation();
    presentation_record r;
    r.what = presentation_kind::camera_next_soldier;
    // Read before the poses below are appended, so it is the index of the first of them: with 3
    // poses stored and 5 soldiers, extra is 3 and number 5, meaning poses 3 to 7.
    r.extra = static_cast<std::int32_t>(list.poses().size());
    r.number = static_cast<std::int32_t>(poses.size());
    for (const presentation_pose& p : poses) list.append_pose(p);
    list.append(r);
}
