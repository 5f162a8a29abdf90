#include "view/battle_view.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "sai/map_manager.h"
#include "scenario/buildings.h"
#include "scenario/data_bases.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/distances.h"
#include "sim/presentation.h"
#include "sim/unit_models.h"
#include "sim/vehicle.h"
#include "util/error_box.h"
#include "util/stopwatch.h"
#include "view/camera.h"
#include "view/effect_pools.h"
#include "view/engine_sound.h"
#include "view/environment.h"
#include "view/lines.h"
#include "view/muzzle_flashes.h"
#include "view/projectiles.h"
#include "view/smoke_view.h"
#include "view/sound_effects.h"
#include "view/tracers.h"
#include "view/unit_view.h"

namespace
{
// The local point of a flash placed at its mount's frame: the frame's own origin.
const kit::V3 kFrameOrigin{0.0f, 0.0f, 0.0f};

kit::V3 V(const world_point& p)
{
    return {p.x, p.y, p.z};
}

BattleViewLinks links;

// Support rounds on their way: each is drawn as a short streak falling onto the
// point it lands on, in the moment before its burst.
struct IncomingShell
{
    std::int32_t lands = 0;  // game clock ms
    world_point at;
};
std::vector<IncomingShell> incoming;
// The streak comes down from this high, a little aslant, at a tracer's speed.
constexpr float kFallHeight = 45.0f, kFallAside = 9.0f;
constexpr float kFallSpeed = 75.0f;
// A round this late (a clock set back, a long stall) is dropped unseen.
constexpr std::int32_t kFallStaleMs = 2000;

void LaunchFallingShells(const EnvironmentObjects& env)
{
    if (incoming.empty()) return;
    TracerControllerClass* tracers = env.tracers ? env.tracers : Tracers;
    const std::int32_t now = HB_Util::GameClockNow();
    const float fall = std::sqrt(kFallHeight * kFallHeight + kFallAside * kFallAside);
    const auto fallMs = static_cast<std::int32_t>(1000.0f * fall / kFallSpeed);
    std::erase_if(incoming,
                  [&](const IncomingShell& s)
                  {
                      const std::int32_t late = now - (s.lands - fallMs);
                      if (late < 0) return false;
                      if (tracers && late < kFallStaleMs)
                          tracers->AddTracer({s.at.x + kFallAside, s.at.y + kFallHeight, s.at.z}, V(s.at),
                                             0.0f, 0, 0, false);
                      return true;
                  });
}

struct OutlineState
{
    std::vector<int> ids;
    LineClass* pool = nullptr;  // the pool the ids belong to
    bool added = false;
} outlines;

// The battle camera behind the soldier it follows (while its follow flag is set), from
// where the record says he stood: position, heading and kind.
void CameraFollow(const presentation_record& r)
{
    if (r.unit < 0 || BattleCamera.FollowedSoldier() != r.unit || !BattleCamera.IsFollowing()) return;
    const world_point& at = r.at;
    const std::int32_t kind = r.side;
    const kit::V3 eye = FollowEye(V(at), std::sin(r.heading), -std::cos(r.heading), kind);
    float angles[3];
    BattleCamera.GetAngles(angles);
    BattleCamera.MoveTo(eye.x, eye.y, eye.z, kind == SOLDIER_VEHICLE ? 0.2f : 0.3f);
    BattleCamera.TurnTo(r.heading, angles[1], 0.0f, 0.3f);
}

// A crewman's flash on his mount; a man's weapon shows none here (his bone scales it).
void MountFlash(const EnvironmentObjects& env, const presentation_record& r)
{
    MuzzleFlashController* flashes = env.muzzleFlashes ? env.muzzleFlashes : MuzzleFlashes;
    const weapon_instance* w = get_weapon_instance(r.extra);
    mount_muzzle m;
    if (!flashes || !find_mount_muzzle(w, m)) return;
    const weapon_row* row =
        Weapon_data_base && w->weapon_row >= 0 ? Weapon_data_base->at(w->weapon_row) : nullptr;
    const int flash = row ? row->word[weapon_row::kFlash] : 0;
    // Kind 0 is a weapon without a flash (nothing of size 0 to show).
    if (flash <= 0) return;
    const std::int32_t f = m.main_gun ? flashes->AddFlashAtDistance(m.frame, m.reach, flash, true)
                                      : flashes->AddFlashAtPoint(m.frame, &kFrameOrigin, true, flash);
    if (f < 0 || f >= MuzzleFlashController::kRecords) return;
    MuzzleFlashRecord& record = flashes->records[static_cast<std::size_t>(f)];
    record.pause = 0.0125f;
    record.visible = 1;
}

void EngineSound(const EnvironmentObjects& env, const presentation_record& r)
{
    soldier* s = get_soldier(r.unit);
    if (!s || !env.soundEffects) return;
    float cam[3] = {};
    GetEnvironmentCameraPosition(cam);
    const int distance = chebyshev_distance_int({cam[0], cam[1], cam[2]}, r.at);
    const bool out = (r.flags & presentation_record::kOut) != 0;
    unit_view_state& state = UnitViewState(*s);
    keep_engine_sound(*env.soundEffects, state.engine_sound_slot, state.engine_sound_id,
                      distance <= engine_sound_limit(r.extra) && !out, r.number, r.at);
}

void Play(const EnvironmentObjects& env, const presentation_record& r,
          const std::vector<presentation_pose>& poses)
{
    switch (r.what)
    {
        case presentation_kind::sound:
            if (env.soundEffects)
                env.soundEffects->PlaySound(r.number, r.at.x, r.at.y, r.at.z, false,
                                            (r.flags & presentation_record::kSteal) != 0);
            break;
        case presentation_kind::speech:
            if (env.soundEffects) env.soundEffects->PlaySpeech(r.number, r.side, r.at.x, r.at.y, r.at.z);
            break;
        case presentation_kind::speech_at_camera:
            if (env.soundEffects)
            {
                float cam[3] = {};
                GetEnvironmentCameraPosition(cam);
                env.soundEffects->PlaySpeech(r.number, r.side, cam[0], cam[1], cam[2]);
            }
            break;
        case presentation_kind::shot:
        {
            // The tracer leaves the weapon as drawn: a crewman's mount, else the man's posed
            // weapon bone, else the firing point.
            const soldier* s = get_soldier(r.unit);
            world_point muzzle = r.at;
            const bool mounted = (r.flags & presentation_record::kMounted) && s &&
                                 s->crew_muzzle(get_weapon_instance(r.extra), muzzle);
            const bool tracer = (r.flags & presentation_record::kTracer) != 0;
            if (tracer && !mounted &&
                (!s || !s->models || s->models->weapon_node < 0 ||
                 !s->frame_position(muzzle, nullptr, s->models->weapon_node)))
                muzzle = r.at;
            if (mounted) MountFlash(env, r);
            TracerControllerClass* tracers = env.tracers ? env.tracers : Tracers;
            if (tracers && tracer) tracers->AddTracer(V(muzzle), V(r.to), 0.0f, r.number, 0, true);
            break;
        }
        case presentation_kind::grenade_throw:
            if (env.projectiles)
                env.projectiles->Launch(r.number, kGrenadeArc, r.at.x, r.at.y, r.at.z, r.to.x, r.to.y,
                                        r.to.z);
            break;
        case presentation_kind::explosion:
            if (env.grenadeExplosions)
                env.grenadeExplosions->AddExplosion(0, r.at.x, r.at.y, r.at.z, r.size, r.number, r.heading,
                                                    true, 0.0666667f);
            break;
        case presentation_kind::engine_sound:
            EngineSound(env, r);
            break;
        case presentation_kind::smoke_release:
            if (env.smokeView) env.smokeView->Release(r.number, r.extra, r.side, V(r.at));
            break;
        case presentation_kind::unit_model_changed:
            if (soldier* s = get_soldier(r.unit)) ApplyUnitRenderFlags(*s);
            break;
        case presentation_kind::unit_ticked:
            CameraFollow(r);
            if (soldier* s = get_soldier(r.unit)) ShowUnit(*s);
            break;
        case presentation_kind::building_cutaways:
        {
            float angles[3];
            BattleCamera.GetAngles(angles);
            apply_building_cutaways(angles[0], angles[1]);
            break;
        }
        case presentation_kind::sector_outlines:
            if (!(r.flags & presentation_record::kShow))
                ClearSectorOutlines();
            else if (const SAI::COwnershipMap* map = SAI::MapManager().GetCurrentMap())
                ShowSectorOutlines(env.lines, *map);
            break;
        case presentation_kind::camera_next_soldier:
            if (r.extra >= 0 && r.number >= 0 && static_cast<std::size_t>(r.extra) + r.number <= poses.size())
                BattleCamera.JumpToNextSoldier(poses.data() + r.extra, r.number);
            break;
        case presentation_kind::camera_placed:
            // The battle's first view looks down on the point given rather than from it:
            // from the middle of the field the far half would show the ground beyond it.
            BattleCamera.SetAngles(r.to.x, r.to.y, r.to.z);
            BattleCamera.Overlook(r.at.x, r.at.y, r.at.z);
            break;
        case presentation_kind::camera_follow_cleared:
            BattleCamera.ClearFollowTarget();
            break;
        case presentation_kind::selection:
            if (links.select) links.select(r.unit);
            break;
        case presentation_kind::play_time_reset:
            if (links.resetPlayTime) links.resetPlayTime();
            break;
        case presentation_kind::textures_released:
            // The battle's units are gone, and what the view kept of them with their engines.
            ForgetUnitViewStates(env.soundEffects);
            incoming.clear();
            if (links.releaseTextures) links.releaseTextures();
            break;
        case presentation_kind::shell_incoming:
            if (incoming.size() < 512)
                incoming.push_back({HB_Util::GameClockNow() + std::max(0, r.number), r.at});
            break;
        case presentation_kind::message:
            if (r.text && links.showMessage)
                links.showMessage(r.text);
            else if (r.text)
                ShowErrorMessage(r.text);
            break;
    }
}
}  // namespace

BattleViewLinks SetBattleViewLinks(BattleViewLinks l)
{
    return std::exchange(links, std::move(l));
}

void PlayBattlePresentation()
{
    static std::vector<presentation_record> records;
    static std::vector<presentation_pose> poses;
    battle_presentation().take(records, poses);
    if (records.empty() && incoming.empty()) return;
    EnvironmentObjects env;
    GetEnvironmentObjects(env);
    for (const presentation_record& r : records) Play(env, r, poses);
    LaunchFallingShells(env);
}

void ShowSectorOutlines(LineClass* lines, const SAI::COwnershipMap& map)
{
    // Every player's set-up asks; a second set would fill the pool twice over.
    if (outlines.added || !lines) return;
    for (const SAI::COwnershipMap::outline_segment& e : map.outline_segments)
    {
        const std::int32_t id = lines->AddLine(e.start, e.end);
        if (id == -1) continue;  // pool full: the segment is skipped
        lines->SetLineColor(id, e.red, e.green, e.blue, 1.0f);
        outlines.ids.push_back(id);
        outlines.added = true;
        outlines.pool = lines;
    }
    // The pool rebuilds its vertices only in its update; do it now so the
    // next picture already shows the outlines.
    if (outlines.added) lines->Update(0.001f);
}

void ClearSectorOutlines()
{
    if (outlines.pool)
    {
        EnvironmentObjects objects;
        GetEnvironmentObjects(objects);
        // Only the pool that holds the ids, and only while it still exists.
        if (objects.lines == outlines.pool)
            for (int id : outlines.ids) outlines.pool->RemoveLine(id);
    }
    outlines = OutlineState{};
}

const std::vector<int>& SectorOutlineIds()
{
    return outlines.ids;
}
