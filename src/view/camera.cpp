/*
 * Moves the battle view over the field and writes it to a kit camera frame. Each Update takes the
 * controls first, then advances timed glides, limits the height and derives the pitch from it,
 * turns toward the foci when focus is active, and last writes the frame if something changed.
 * Jumps, glides and keys all meet in position_ and angles_, while moving_ tells which of the six
 * values still glide. View window and clip planes take effect only after CreateCamera has
 * succeeded. The follow methods pick soldiers and record the choice as slots.
 */
#include "view/camera.h"

#include <cmath>
#include <vector>

#include "env/world/clump_wrapper.h"
#include "env/world/collision.h"
#include "env/world/height_field.h"
#include "env/world/land_system.h"
#include "env/world/vecmath.h"
#include "env/world/world_file.h"
#include "platform/kit/frame.h"
#include "platform/kit/world.h"
#include "platform/sys/diag.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/presentation.h"
#include "util/grid_bounds.h"
#include "util/options.h"
#include "view/environment.h"
#include "view/render_list.h"

CameraClass BattleCamera;
float MarkerScale = 1.0f;

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;

// Positions in world units, angles in degrees.
constexpr float kPresetTable[10][5] = {
    {745, 22, 725, 168, 22}, {651, 84, 732, 125, 23},  {768, 84, 649, 153, 23}, {951, 98, 694, 205, 16},
    {1108, 34, 842, 256, 4}, {965, 78, 983, 324, 18},  {714, 78, 960, 52, 13},  {774, 190, 751, 130, 51},
    {816, 206, 980, 0, 54},  {200, 122, 199, 315, 22},
};

// Brings an angle into 0 to 2 pi: 7.0 becomes about 0.717 and -1.0 about 5.283.
float WrapAngle(float a)
{
    // Subtracting from an infinity leaves it infinite, so the loops below would not end.
    if (!std::isfinite(a)) return 0.0f;
    while (a > kTwoPi) a -= kTwoPi;
    while (a < 0.0f) a += kTwoPi;
    return a;
}
}  // namespace

CameraClass::CameraClass()
{
    following_ = true;
    Reset();
}

CameraClass::~CameraClass()
{
    Reset();
}

// Drops the pointers without destroying what they refer to, so kit objects have to go through
// DestroyCamera first. The follow state and the arrow renderer are left as they are.
void CameraClass::Reset()
{
    for (int i = 0; i < 3; ++i)
    {
        position_[i] = angles_[i] = 0.0f;
        startPosition_[i] = startAngles_[i] = targetPosition_[i] = targetAngles_[i] = 0.0f;
        remainingPosition_[i] = remainingAngles_[i] = totalPosition_[i] = totalAngles_[i] = 0.0f;
    }
    for (bool& m : moving_) m = false;
    positionChanged_ = anglesChanged_ = false;
    created_ = false;
    camera_ = nullptr;
    frame_ = nullptr;
    frameBuffer_ = frameBufferParent_ = zBuffer_ = zBufferParent_ = nullptr;
    world_ = nullptr;
    focusMode_ = false;
    for (Collideable*& f : foci_) f = nullptr;
    fociCount_ = 0;
    for (int i = 0; i < 3; ++i) boxUpper_[i] = boxLower_[i] = fociCentre_[i] = 0.0f;
    for (int p = 0; p < 10; ++p)
    {
        presets_[p][0] = kPresetTable[p][0];
        presets_[p][1] = kPresetTable[p][1];
        presets_[p][2] = kPresetTable[p][2];
        presets_[p][3] = kPresetTable[p][3] * kPi / 180.0f;
        presets_[p][4] = kPresetTable[p][4] * kPi / 180.0f;
        presets_[p][5] = 0.0f;
    }
}

// Stores the kit objects in members only once all of them exist and are linked, so a failure
// leaves no half-built camera. Without a depth buffer both depth rasters stay null, which later
// code tests for.
bool CameraClass::CreateCamera(int width, int height, bool withZBuffer)
{
    kit::Camera* camera = kit::CameraCreate();
    kit::Frame* frame = kit::FrameCreate();
    kit::Raster* parent = kit::RasterCreate(width, height, kit::RasterType::Camera);
    // Starts empty and becomes a window into the parent; SetViewWindow later moves that window.
    kit::Raster* sub = kit::RasterCreate(0, 0, kit::RasterType::Camera);
    kit::Raster* zParent = withZBuffer ? kit::RasterCreate(width, height, kit::RasterType::ZBuffer) : nullptr;
    kit::Raster* zSub = withZBuffer ? kit::RasterCreate(0, 0, kit::RasterType::ZBuffer) : nullptr;
    bool ok = camera && frame && parent && sub && kit::RasterSubRaster(sub, parent, 0, 0, width, height);
    if (ok && withZBuffer) ok = zParent && zSub && kit::RasterSubRaster(zSub, zParent, 0, 0, width, height);
    if (!ok)
    {
        if (camera) kit::CameraDestroy(camera);
        if (frame) kit::FrameDestroy(frame);
        for (kit::Raster* r : {sub, parent, zSub, zParent})
        {
            if (r) kit::RasterDestroy(r);
        }
        Reset();
        return false;
    }
    kit::CameraSetFrame(camera, frame);
    kit::CameraSetRaster(camera, sub);
    if (withZBuffer) kit::CameraSetZRaster(camera, zSub);
    camera_ = camera;
    frame_ = frame;
    frameBuffer_ = sub;
    frameBufferParent_ = parent;
    zBuffer_ = zSub;
    zBufferParent_ = zParent;
    created_ = true;
    GoToPreset(0, 2.0f);
    kit::CameraSetFogDistance(camera_, 420.0f);
    return true;
}

// Detaches the frame and rasters before destroying the camera, then frees each part. The closing
// Reset clears the pointers, so a second call finds nothing to destroy.
void CameraClass::DestroyCamera()
{
    if (camera_)
    {
        kit::CameraSetFrame(camera_, nullptr);
        kit::CameraSetRaster(camera_, nullptr);
        kit::CameraSetZRaster(camera_, nullptr);
        kit::CameraDestroy(camera_);
    }
    if (frame_) kit::FrameDestroy(frame_);
    for (kit::Raster* r : {frameBuffer_, frameBufferParent_, zBuffer_, zBufferParent_})
    {
        if (r) kit::RasterDestroy(r);
    }
    Reset();
}

void CameraClass::SetWorld(kit::World* world)
{
    world_ = world;
}

void CameraClass::GetPosition(float (&out)[3]) const
{
    for (int i = 0; i < 3; ++i) out[i] = position_[i];
}

void CameraClass::GetAngles(float (&out)[3]) const
{
    for (int i = 0; i < 3; ++i) out[i] = angles_[i];
}

// Places the camera at once and ends any position glide. x and z are held to 20 units outside the
// field: with a width of 1000, an x of 1100 becomes 1020. y is limited later, by ApplyHeightRules.
void CameraClass::SetPosition(float x, float y, float z)
{
    const float width = TerrainGridBounds.worldWidth, depth = TerrainGridBounds.worldDepth;
    x = std::fmax(-20.0f, std::fmin(x, width + 20.0f));
    z = std::fmax(-20.0f, std::fmin(z, depth + 20.0f));
    position_[0] = x;
    position_[1] = y;
    position_[2] = z;
    positionChanged_ = true;
    moving_[0] = moving_[1] = moving_[2] = false;
}

// Sets the angles, in radians, and ends any turn in progress. With land present the next Update
// replaces the pitch by the one that fits the height.
void CameraClass::SetAngles(float yaw, float pitch, float roll)
{
    angles_[0] = WrapAngle(yaw);
    angles_[1] = pitch;
    angles_[2] = roll;
    anglesChanged_ = true;
    moving_[3] = moving_[4] = moving_[5] = false;
}

// Only records the glide; Update does the moving. The target is not held to the field as in
// SetPosition. A new call starts from where the camera is now, so a glide can be redirected
// midway.
void CameraClass::MoveTo(float x, float y, float z, float seconds)
{
    const float target[3] = {x, y, z};
    // No time (or none given): there at once, never 0 / 0.
    if (!(seconds > 0.0f))
    {
        for (int i = 0; i < 3; ++i) position_[i] = target[i];
        for (int i = 0; i < 3; ++i) moving_[i] = false;
        positionChanged_ = true;
        return;
    }
    for (int i = 0; i < 3; ++i)
    {
        startPosition_[i] = position_[i];
        targetPosition_[i] = target[i];
        remainingPosition_[i] = totalPosition_[i] = seconds;
        moving_[i] = true;
    }
}

// The yaw target is wrapped because Update compares it with wrapped angles to find the shorter way
// round.
void CameraClass::TurnTo(float yaw, float pitch, float roll, float seconds)
{
    const float target[3] = {WrapAngle(yaw), pitch, roll};
    if (!(seconds > 0.0f))
    {
        for (int i = 0; i < 3; ++i) angles_[i] = target[i];
        for (int i = 0; i < 3; ++i) moving_[3 + i] = false;
        anglesChanged_ = true;
        return;
    }
    for (int i = 0; i < 3; ++i)
    {
        startAngles_[i] = angles_[i];
        targetAngles_[i] = target[i];
        remainingAngles_[i] = totalAngles_[i] = seconds;
        moving_[3 + i] = true;
    }
}

void CameraClass::GoToPreset(int index, float seconds)
{
    if (index < 0 || index > 9) return;
    const float* p = presets_[index];
    MoveTo(p[0], p[1], p[2], seconds);
    TurnTo(p[3], p[4], p[5], seconds);
}

// Cuts the drawing area out of the parent raster; a null rect means the whole parent. A half width
// of 0.7 with aspect 4/3 gives a half height of 0.525, and aspect 0 gives a square window instead
// of a division by zero.
void CameraClass::SetViewWindow(const CameraRect* rect, float halfWidth, float aspect)
{
    if (!camera_ || !frameBufferParent_) return;
    CameraRect r = rect ? *rect : CameraRect{0, 0, frameBufferParent_->width, frameBufferParent_->height};
    kit::V2 window;
    // The one video mode is exclusive: the window follows the half width and the aspect.
    window.x = halfWidth;
    window.y = aspect != 0.0f ? halfWidth / aspect : halfWidth;
    kit::RasterSubRaster(frameBuffer_, frameBufferParent_, r.x, r.y, r.width, r.height);
    if (zBuffer_ && zBufferParent_)
        kit::RasterSubRaster(zBuffer_, zBufferParent_, r.x, r.y, r.width, r.height);
    kit::CameraSetViewWindow(camera_, window);
}

void CameraClass::SetFarClipPlane(float distance)
{
    if (camera_) kit::CameraSetFarClip(camera_, distance);
}

void CameraClass::SetNearClipPlane(float distance)
{
    if (camera_) kit::CameraSetNearClip(camera_, distance);
}

void CameraClass::Update(float seconds)
{
    // A negative or non-finite step counts as no time passed, so a glide cannot run backwards.
    if (!std::isfinite(seconds) || seconds < 0.0f) seconds = 0.0f;
    // Runs first because a key move goes through SetPosition, which clears the position flags
    // tested below: the keys win over a glide in the same tick.
    HandleControls(seconds);
    for (int i = 0; i < 3; ++i)
    {
        if (!moving_[i]) continue;
        remainingPosition_[i] = std::fmax(0.0f, remainingPosition_[i] - seconds);
        if (remainingPosition_[i] <= 0.0f || !(totalPosition_[i] > 0.0f))
        {
            // start + (target - start) x 1 need not equal the target in floats.
            position_[i] = targetPosition_[i];
            moving_[i] = false;
        }
        else
        {
            // With 1.5 of 2 seconds left, t is 0.25.
            const float t = std::fmin(1.0f, 1.0f - remainingPosition_[i] / totalPosition_[i]);
            position_[i] = startPosition_[i] + (targetPosition_[i] - startPosition_[i]) * t;
        }
        positionChanged_ = true;
    }
    for (int i = 0; i < 2; ++i)  // roll is not advanced
    {
        if (!moving_[3 + i]) continue;
        remainingAngles_[i] = std::fmax(0.0f, remainingAngles_[i] - seconds);
        float t =
            totalAngles_[i] > 0.0f ? std::fmin(1.0f, 1.0f - remainingAngles_[i] / totalAngles_[i]) : 1.0f;
        float d = targetAngles_[i] - startAngles_[i];
        // More than half a turn is exchanged for the shorter way: from 6.0 to 0.3 the difference
        // -5.7 becomes +0.583, and WrapAngle carries the result over the 2 pi seam.
        if (std::fabs(d) > kPi) d = d > 0.0f ? -(kTwoPi - std::fabs(d)) : (kTwoPi - std::fabs(d));
        angles_[i] = WrapAngle(startAngles_[i] + d * t);
        float left = std::fabs(angles_[i] - targetAngles_[i]);
        // The second test catches angles that are close but lie on either side of the seam, such
        // as 6.28 and 0.002.
        if (left < 0.01f || std::fabs(left - kTwoPi) < 0.01f || t >= 1.0f) moving_[3 + i] = false;
        anglesChanged_ = true;
    }
    // Comes after the glides so that a glided position is limited too, and before the focus turn,
    // which measures from the corrected position.
    ApplyHeightRules();
    if (IsFocusActive())
    {
        ComputeFociCentre();
        kit::V3 d{fociCentre_[0] - position_[0], fociCentre_[1] - position_[1],
                  fociCentre_[2] - position_[2]};
        kit::Normalize(d);
        // Asked again on each tick from the current angles, so the yaw eases after moving foci: a
        // tick of 0.05 seconds covers a fifth of the gap left.
        TurnTo(HeadingOf(d), PitchOf(d), angles_[2], 0.25f);
        anglesChanged_ = true;
    }
    WriteFrame();
}

// Keeps the camera between the least and greatest height above the ground, then derives marker
// scale, arrow priority and pitch from the result. This pitch overrides what a glide or SetAngles
// put in. Without land nothing changes.
void CameraClass::ApplyHeightRules()
{
    EnvironmentObjects objects;
    GetEnvironmentObjects(objects);
    if (!objects.land) return;
    float ground = 0.0f;
    if (objects.land->heightField) objects.land->heightField->GetHeight(position_[0], position_[2], ground);
    const float minimum = current_options ? static_cast<float>(current_options->camera_min_height) : 2.0f;
    const float maximum = current_options ? static_cast<float>(current_options->camera_max_height) : 300.0f;
    float y = std::fmax(position_[1], ground + minimum);
    y = std::fmin(y, ground + maximum);
    if (!std::isfinite(y)) y = ground + minimum;
    if (y != position_[1])
    {
        position_[1] = y;
        positionChanged_ = true;
    }
    const float above = y - ground;
    const float f = above / (300.0f - 2.0f);
    // Grows by 0.04 for each whole unit above 100: at 150.5 the truncated excess is 50 and the
    // scale 3.
    MarkerScale = above > 100.0f ? 1.0f + 0.04f * std::trunc(above - 100.0f) : 1.0f;
    // The switch comes at about 34.8 above the ground.
    const std::int32_t priority = f > 35.0f / 300.0f ? 124 : -200;
    if (priority != arrowPriority_)
    {
        arrowPriority_ = priority;
        if (arrows_) arrows_->SetPriority(priority);
    }
    const float pitch = CameraPitchAbove(above);
    if (pitch != angles_[1])
    {
        angles_[1] = pitch;
        anglesChanged_ = true;
    }
}

// The pointer is used on later Updates, so the renderer must stay alive until another, or null, is
// set. One installed late is given the priority already chosen, 124 or -200; 0 is taken as none
// chosen yet.
void CameraClass::SetOrderArrowRenderer(Renderable* arrows)
{
    arrows_ = arrows;
    if (arrows_ && arrowPriority_ != 0) arrows_->SetPriority(arrowPriority_);
}

// Turns one tick of input into a turn and a move. The inputs only fill strafe, forward, turn and
// up with signed times; speed, heading and field limits come afterwards. Where two inputs set the
// same value the later assignment wins, so strafing left beats right and the wheel beats the keys.
void CameraClass::HandleControls(float seconds)
{
    CameraControlInput in;
    if (!controls_ || !controls_(in)) return;
    // After a stalled frame a key moves the camera by at most one second's travel: 42 units, 126
    // with shift, 10.5 with ctrl.
    const float t = std::fmin(seconds, 1.0f);
    float speed = 42.0f, turnFactor = 2.0f;
    if (in.shift)
    {
        speed = 126.0f;
        turnFactor = 4.0f;
    }
    else if (in.ctrl)
    {
        speed = 10.5f;
        turnFactor = 0.5f;
    }
    // Comes before the movement keys, so a move in the same tick switches off the following that a
    // follow key has just switched on.
    HandleFollowKeys(in);
    float strafe = 0.0f, forward = 0.0f, turn = 0.0f, up = 0.0f;
    bool moved = false;
    auto set = [&moved](float& value, float v)
    {
        value = v;
        moved = true;
    };
    const bool edges = !IsFocusActive();
    if (!in.keysBlocked)
    {
        if (in.strafeRight) set(strafe, t);
        if (in.strafeLeft) set(strafe, -t);
        if (in.forward) set(forward, t);
        if (in.back) set(forward, -t);
        if (in.turnLeft) set(turn, -(turnFactor * t));
        if (in.turnRight) set(turn, turnFactor * t);
        if (in.up) set(up, t);
        if (in.down) set(up, -t);
    }
    // The screen edges, here of a 1024 by 768 frame, work even while the keys are blocked.
    if (edges)
    {
        if (in.mouseX >= 1023) set(strafe, t);
        if (in.mouseX <= 1) set(strafe, -t);
        if (in.mouseY <= 1) set(forward, t);
        if (in.mouseY >= 767) set(forward, -t);
    }
    if (in.wheelDeltaMiddle != 0)
    {
        set(turn, in.wheelDeltaMiddle < 0 ? -(turnFactor * t) : turnFactor * t);
    }
    else if (in.wheelDelta != 0)
    {
        // Counted in steps of 120: a delta of -240 gives n = 2 and sign = -1, as far as two ticks
        // of the key.
        const float n = std::fabs(static_cast<float>(in.wheelDelta) / 120.0f);
        const float sign = in.wheelDelta < 0 ? -1.0f : 1.0f;
        if (in.wheelWithKeys || in.shift || in.ctrl)
            set(forward, sign * n * t);
        else
            set(up, sign * n * t);
    }
    if (moved) following_ = false;

    strafe *= speed;
    forward *= speed;
    up *= speed;
    if (turn != 0.0f)
    {
        const float yaw = WrapAngle(angles_[0] + turnFactor * turn);
        if (yaw != angles_[0])
        {
            angles_[0] = yaw;
            anglesChanged_ = true;
        }
    }
    if (strafe == 0.0f && forward == 0.0f && up == 0.0f)
    {
        // A turn at the edge must not leave the view on the ground beyond it.
        if (turn == 0.0f) return;
        float x = position_[0], z = position_[2];
        KeepViewOverField(x, position_[1], z, speed * t);
        // SetPosition ends a position glide, so it is called only when the limits really moved the
        // camera.
        if (x != position_[0] || z != position_[2]) SetPosition(x, position_[1], z);
        return;
    }
    kit::V3 ahead;
    if (IsFocusActive())
    {
        ComputeFociCentre();
        ahead = {fociCentre_[0] - position_[0], fociCentre_[1] - position_[1], fociCentre_[2] - position_[2]};
        kit::Normalize(ahead);
        // Cleared after normalizing, so the steeper the camera looks down at the foci, the shorter
        // the step along the ground.
        ahead.y = 0.0f;
    }
    else
    {
        RotateAboutY(ahead, kit::V3{0, 0, -1}, angles_[0]);
    }
    kit::V3 side;
    RotateAboutY(side, kit::V3{ahead.x, 0.0f, ahead.z}, kPi / 2.0f);
    float x = position_[0] + ahead.x * forward + side.x * strafe;
    const float y = position_[1] + ahead.y * forward + up;
    float z = position_[2] + ahead.z * forward + side.z * strafe;
    KeepViewOverField(x, y, z, speed * t);
    SetPosition(x, y, z);
}

float CameraClass::GroundBelow(float x, float z) const
{
    EnvironmentObjects objects;
    GetEnvironmentObjects(objects);
    float ground = 0.0f;
    if (objects.land && objects.land->heightField) objects.land->heightField->GetHeight(x, z, ground);
    return ground;
}

// Horizontal distance to the ground in the middle of the view, taken as flat. At 149 above the
// ground the pitch is 47.5 degrees and the reach about 137; at 298 the pitch is 85 and the reach
// only about 26.
float CameraClass::ViewReach(float x, float y, float z) const
{
    const float minimum = current_options ? static_cast<float>(current_options->camera_min_height) : 2.0f;
    const float maximum = current_options ? static_cast<float>(current_options->camera_max_height) : 300.0f;
    float above = std::fmin(std::fmax(y - GroundBelow(x, z), minimum), maximum);
    if (!std::isfinite(above)) above = minimum;
    const float pitch = CameraPitchAbove(above);
    return above / std::tan(std::fmax(pitch, 0.01f));
}

namespace
{
// The view window at unit distance (half width 0.7, aspect 4/3 at start-up).
constexpr float kHalfWidth = 0.7f, kHalfHeight = 0.525f;
// Rows of the 768-row frame: the HUD covers it from row 553 down.
constexpr float kHudTopRow = 553.0f;
// The field's far edge may show at most this many rows below the horizon (or the
// top), and needs to lie no more than kFarAhead past the middle of the view: the
// ground further off is squeezed into few rows and fades into the haze.
constexpr float kBeyondRows = 160.0f;
constexpr float kFarAhead = 300.0f;
// No point is held further from the middle of the view, on either axis, than
// this share of the field: so a view over the field's middle is always one the
// camera may keep, and move from, on a field hardly wider than the view.
constexpr float kHeldShare = 0.45f;
// The share of the half width on either side that is held over the field.
constexpr float kAcross = 0.75f;

// Where the ray through the frame's row `row` and the view window's horizontal
// point `across` (at unit distance) meets flat ground `above` below the camera:
// `ahead` along the look, `aside` across it; false at or above the horizon.
bool GroundAt(float above, float pitch, float row, float across, float& ahead, float& aside)
{
    // Row 0 gives 0.525, the middle row 384 gives 0 and row 768 gives -0.525.
    const float up = kHalfHeight * (384.0f - row) / 384.0f;
    const float down = std::sin(pitch) - up * std::cos(pitch);
    // Near the horizon this shrinks toward 0 and the distance would grow without limit.
    if (!(down > 0.01f)) return false;
    const float t = above / down;
    ahead = t * (std::cos(pitch) + up * std::sin(pitch));
    aside = t * across;
    return std::isfinite(ahead) && std::isfinite(aside);
}

// How far `at` lies outside [lo, hi].
float Outside(float at, float lo, float hi)
{
    return std::fmax(0.0f, std::fmax(lo - at, at - hi));
}
}  // namespace

// Finds the x range (index 0) and z range (index 1) in which the camera keeps seven ground points
// of its view over the field. The points are worked out relative to the camera, turned by the yaw,
// and each one narrows the range.
void CameraClass::ViewBounds(float x, float y, float z, float yaw, float (&lo)[2], float (&hi)[2]) const
{
    const float width = TerrainGridBounds.worldWidth, depth = TerrainGridBounds.worldDepth;
    kit::V3 look, side;
    RotateAboutY(look, kit::V3{0, 0, -1}, yaw);
    RotateAboutY(side, look, kPi / 2.0f);
    const float minimum = current_options ? static_cast<float>(current_options->camera_min_height) : 2.0f;
    const float maximum = current_options ? static_cast<float>(current_options->camera_max_height) : 300.0f;
    float above = std::fmin(std::fmax(y - GroundBelow(x, z), minimum), maximum);
    if (!std::isfinite(above)) above = minimum;
    const float pitch = CameraPitchAbove(above);
    const float reach = above / std::tan(std::fmax(pitch, 0.01f));
    // The ground the picture shows above the HUD, as points ahead of and beside the
    // camera: the middle of the view, its row's sides, the far row kBeyondRows below
    // the horizon (or the top) and the row just above the HUD, each across most of
    // the width. Held over the field, they leave what lies beyond its edges a strip
    // at the top and narrow wedges at the sides.
    const float across = kAcross * kHalfWidth;
    float middleAside = 0.0f, unused = 0.0f;
    GroundAt(above, pitch, 384.0f, across, unused, middleAside);
    // At a pitch of 22.6 degrees the horizon is near row 80, so the far row is 240. Above about
    // 27.7 degrees it leaves the frame and the far row stays at 160.
    const float horizon = 384.0f - 384.0f * std::tan(pitch) / kHalfHeight;
    float far = reach, farAside = middleAside;
    if (GroundAt(above, pitch, std::fmax(horizon, 0.0f) + kBeyondRows, across, far, farAside) && far > reach)
    {
        // Scaling the aside by the same factor keeps the point on its line from the camera: with
        // reach 120 and far 500 the cap is 420 and the factor 0.84.
        const float capped = std::fmin(far, reach + kFarAhead);
        farAside *= capped / far;
        far = capped;
    }
    else
    {
        // GroundAt may already have overwritten both, so they are set back. This happens close to
        // the ground: at 2 above it the far row is about 408, below the middle row, and its point
        // lies nearer than the middle.
        far = reach;
        farAside = middleAside;
    }
    float near = reach, nearAside = 0.0f;
    if (!GroundAt(above, pitch, kHudTopRow, across, near, nearAside) || near > reach)
    {
        near = reach;
        nearAside = middleAside;
    }
    const float points[7][2] = {{reach, 0.0f},     {reach, middleAside}, {reach, -middleAside},
                                {far, farAside},   {far, -farAside},     {near, nearAside},
                                {near, -nearAside}};
    const float size[2] = {width, depth};
    for (int axis = 0; axis < 2; ++axis)
    {
        lo[axis] = -1e30f;
        hi[axis] = 1e30f;
    }
    const float middle[2] = {look.x * reach, look.z * reach};
    for (const auto& p : points)
    {
        float at[2] = {look.x * p[0] + side.x * p[1], look.z * p[0] + side.z * p[1]};
        float scale = 1.0f;
        for (int axis = 0; axis < 2; ++axis)
        {
            const float d = std::fabs(at[axis] - middle[axis]);
            // One factor serves both axes, so the point moves straight toward the middle: 600 off
            // on a field of 1000 gives 0.75 and leaves 450. Points at most 0.45 away on either
            // side leave the camera about a tenth of the field to move in.
            if (d > kHeldShare * size[axis]) scale = std::fmin(scale, kHeldShare * size[axis] / d);
        }
        for (int axis = 0; axis < 2; ++axis) at[axis] = middle[axis] + (at[axis] - middle[axis]) * scale;
        for (int axis = 0; axis < 2; ++axis)
        {
            // On an axis of 1000, a point at +200 keeps the camera at 800 or less, and one at -50
            // keeps it at 50 or more.
            lo[axis] = std::fmax(lo[axis], -at[axis]);
            hi[axis] = std::fmin(hi[axis], size[axis] - at[axis]);
        }
    }
    // A view wider than the field on an axis stands over the field's middle there.
    for (int axis = 0; axis < 2; ++axis)
        if (lo[axis] > hi[axis]) lo[axis] = hi[axis] = 0.5f * (lo[axis] + hi[axis]);
}

// Limits a proposed x and z in place. position_ must still hold the old place, since both the pull
// back and the length limit are measured from it. Without a field, or with a non-finite target,
// the values pass unchanged.
void CameraClass::KeepViewOverField(float& x, float y, float& z, float step) const
{
    const float width = TerrainGridBounds.worldWidth, depth = TerrainGridBounds.worldDepth;
    if (!(width > 0.0f) || !(depth > 0.0f) || !std::isfinite(x) || !std::isfinite(z)) return;
    step = std::fmax(0.0f, step);
    float lo[2], hi[2];
    ViewBounds(x, y, z, angles_[0], lo, hi);
    // Where the camera may stand at its new height and yaw. One that stood
    // outside (put there by a jump or a follow, or left there by a turn or a
    // climb that moved where it may stand) ends no further out than it stood,
    // less twice the keys' step: it comes back at the keys' pace, and no tick
    // moves it more than twice their step (or the wheel's longer move).
    const float was[2] = {position_[0], position_[2]};
    const float moved = std::hypot(x - was[0], z - was[1]);
    const float pull = 2.0f * step;
    float* at[2] = {&x, &z};
    for (int axis = 0; axis < 2; ++axis)
    {
        // With a step of 2 the pull is 4: a camera that stood 10 outside may end at most 6
        // outside, and one that stood 3 outside gets no slack.
        const float slack = std::fmax(0.0f, Outside(was[axis], lo[axis], hi[axis]) - pull);
        *at[axis] = std::fmax(lo[axis] - slack, std::fmin(*at[axis], hi[axis] + slack));
    }
    const float limit = std::fmax(moved, 2.0f * step);
    const float dx = x - was[0], dz = z - was[1], length = std::hypot(dx, dz);
    if (length > limit && length > 0.0f)
    {
        // The clamping may have lengthened the move; one factor for both parts keeps its
        // direction.
        x = was[0] + dx * limit / length;
        z = was[1] + dz * limit / length;
    }
}

// Puts the middle of the view on x, z by stepping back along the look. y is the camera's own
// height. The current yaw is used, so any turn has to be made first.
void CameraClass::Overlook(float x, float y, float z)
{
    kit::V3 look;
    RotateAboutY(look, kit::V3{0, 0, -1}, angles_[0]);
    // The reach is taken at the point overlooked: close enough for gentle ground.
    const float reach = ViewReach(x, y, z);
    SetPosition(x - look.x * reach, y, z - look.z * reach);
}

namespace
{
constexpr int kGroupLink = 5, kScenarioLink = 6;

soldier* FirstOfBattle()
{
    return current_scenario ? current_scenario->first_soldier : nullptr;
}

// The one after `s` in the battle's list, wrapping at the end.
soldier* NextInBattle(const soldier* s)
{
    soldier* next = s ? s->list_next[kScenarioLink] : nullptr;
    return next ? next : FirstOfBattle();
}

// Bounds the walks in HandleFollowKeys, so they end even if a chain does not lead back to the
// starting soldier.
int BattleSoldierCount()
{
    int n = 0;
    for (const soldier* s = FirstOfBattle(); s; s = s->list_next[kScenarioLink]) ++n;
    return n;
}
}  // namespace

// Only the direction of forward counts, not its length: a man at (100, 5, 100) facing (0, -2) is
// seen from (100, 8, 108).
kit::V3 FollowEye(const kit::V3& feet, float forwardX, float forwardZ, std::int32_t kind)
{
    // A man from 8 back and 3 up stands whole in the middle of the view with
    // the ground before him; a vehicle needs more room to show whole.
    const bool man = kind == SOLDIER_MAN;
    const float back = man ? 8.0f : 12.0f, up = man ? 3.0f : 5.0f;
    float length = std::sqrt(forwardX * forwardX + forwardZ * forwardZ);
    // The negated test also catches NaN. Without a usable direction the soldier is taken to face
    // -z, the camera's own look at yaw 0.
    if (!(length > 1e-6f) || !std::isfinite(length))
    {
        forwardX = 0.0f;
        forwardZ = -1.0f;
        length = 1.0f;
    }
    return {feet.x - forwardX / length * back, feet.y + up, feet.z - forwardZ / length * back};
}

// Linear from 10 degrees at ground level to 85 at 298 above it, returned in radians. Nothing is
// clamped here, so the callers limit the height first.
float CameraPitchAbove(float above)
{
    const float f = above / (300.0f - 2.0f);
    return (10.0f + (85.0f - 10.0f) * f) * kPi / 180.0f;
}

void CameraClass::JumpToNextSoldier()
{
    std::vector<presentation_pose> poses;
    snapshot_battle_poses(poses);
    JumpToNextSoldier(poses.data(), static_cast<int>(poses.size()));
}

// Moves behind the next soldier of the local side, going round the end of the array. With sides 0,
// 1, 0 and the first followed, side 0 goes to the third, then back to the first. If that side has
// nobody, nothing changes.
void CameraClass::JumpToNextSoldier(const presentation_pose* poses, int count)
{
    if (!poses || count <= 0) return;
    const int side = followLinks_.localSide ? followLinks_.localSide() : 0;
    int at = 0;
    for (int i = 0; i < count; ++i)
        if (followSoldier_ >= 0 && poses[i].slot == followSoldier_) at = (i + 1) % count;
    // Every soldier at most once.
    for (int left = count; left > 0 && poses[at].side != side; --left) at = (at + 1) % count;
    const presentation_pose& s = poses[at];
    if (s.side != side) return;
    followSoldier_ = s.slot;
    followGroup_ = s.group;
    followChanged_ = true;
    const kit::V3 p = FollowEye({s.position.x, s.position.y, s.position.z}, s.forward.x, s.forward.z, s.kind);
    SetPosition(p.x, p.y, p.z);
    SetAngles(s.heading, angles_[1], angles_[2]);
    following_ = true;
}

// Acts on the tick a follow key goes down, not while it is held. The keys only choose a target;
// the camera is not moved here.
void CameraClass::HandleFollowKeys(const CameraControlInput& in)
{
    const bool down[3] = {in.followSelected, in.nextInGroup, in.nextGroup};
    bool press[3] = {};
    for (int k = 0; k < 3; ++k)
    {
        press[k] = !in.keysBlocked && down[k] && !followLatch_[k];
        // Blocking clears the latch, so a key still held when the block ends counts as a fresh
        // press.
        followLatch_[k] = !in.keysBlocked && down[k];
    }
    if (press[0] && followLinks_.selectedSoldier)
    {
        if (const soldier* s = get_soldier(followLinks_.selectedSoldier()))
            SetFollowTarget(s->slot, s->group_slot);
    }
    if (press[1])
    {
        const soldier* from = get_soldier(followSoldier_);
        const full_group* g = from ? get_group(followGroup_) : nullptr;
        if (!from)
        {
            if (const soldier* first = FirstOfBattle()) SetFollowTarget(first->slot, first->group_slot);
        }
        else if (g && g->status != GROUP_KILLED)
        {
            // The group's men in link order, round to its first; the killed and
            // the crews aboard a vehicle are passed over.
            const soldier* s = from;
            for (int left = BattleSoldierCount(); left > 0; --left)
            {
                // A null link ends the chain and leads back to the group's first. Reaching the
                // starting soldier means nobody else qualifies.
                s = s->list_next[kGroupLink] ? s->list_next[kGroupLink] : g->first_soldier;
                if (!s || s == from) break;
                if (s->condition != 4 && s->crew_role != 1)
                {
                    SetFollowTarget(s->slot, s->group_slot);
                    break;
                }
            }
        }
    }
    if (press[2])
    {
        const soldier* from = get_soldier(followSoldier_);
        const int side = followLinks_.localSide ? followLinks_.localSide() : 0;
        const soldier* found = nullptr;
        if (!from)
        {
            if (const soldier* first = FirstOfBattle()) SetFollowTarget(first->slot, first->group_slot);
        }
        else
        {
            // The next soldier of another group; a crew aboard passes his group over.
            std::int32_t group = followGroup_;
            // group holds the group being passed over. With groups 1, 1, 2, 2, 3 in the list and a
            // crew aboard first in group 2, a walk from group 1 drops both of group 2 and goes on
            // to 3. Groups of the other side are dropped the same way.
            const soldier* s = from;
            for (int left = BattleSoldierCount(); left > 0; --left)
            {
                s = NextInBattle(s);
                if (!s || s == from) break;
                if (s->group_slot == group) continue;
                if (s->crew_role == 1)
                {
                    group = s->group_slot;
                    continue;
                }
                if (s->side == side)
                {
                    found = s;
                    break;
                }
                group = s->group_slot;
            }
        }
        if (found)
        {
            SetFollowTarget(found->slot, found->group_slot);
            if (followLinks_.selectSoldier) followLinks_.selectSoldier(found->slot);
        }
    }
}

// Keeps slots, not pointers, so each use looks the soldier up again and starts from the first one
// when the lookup fails.
void CameraClass::SetFollowTarget(std::int32_t soldierSlot, std::int32_t groupSlot)
{
    followSoldier_ = soldierSlot;
    followGroup_ = groupSlot;
    followChanged_ = true;
    following_ = true;
}

void CameraClass::ClearFollowTarget()
{
    followSoldier_ = followGroup_ = -1;
    followChanged_ = true;
    following_ = true;
}

// Returns the number of foci, unchanged when the list is full or object is null. The pointer is
// read again later, so RemoveFocus must come before the object is destroyed. An object added twice
// takes two slots and needs two removals.
std::int32_t CameraClass::AddFocus(Collideable* object)
{
    if (fociCount_ >= kMaxFoci)
    {
        sys::DebugOut("CameraClass - Out of Foci\n");
        return fociCount_;
    }
    if (object) foci_[fociCount_++] = object;
    return fociCount_;
}

// The last entry fills the gap, which keeps the used slots together but not in order.
std::int32_t CameraClass::RemoveFocus(Collideable* object)
{
    for (std::int32_t i = 0; i < fociCount_; ++i)
    {
        if (foci_[i] != object) continue;
        foci_[i] = foci_[fociCount_ - 1];
        foci_[--fociCount_] = nullptr;
        break;
    }
    return fociCount_;
}

void CameraClass::SetFocusMode(bool on)
{
    focusMode_ = on;
    if (on && fociCount_ > 0) ComputeFociCentre();
}

void CameraClass::GetFociCentre(float (&out)[3]) const
{
    for (int i = 0; i < 3; ++i) out[i] = fociCentre_[i];
}

// Centre of the box around the root spheres, not the mean of their centres: x 0 with radius 1 and
// x 10 with radius 3 span -1 to 13, centre 6. With no foci the last centre stays.
void CameraClass::ComputeFociCentre()
{
    if (fociCount_ <= 0) return;
    const SphereNode& first = foci_[0]->sphereTree.Root();
    const float c0[3] = {first.x, first.y, first.z};
    for (int i = 0; i < 3; ++i) boxUpper_[i] = boxLower_[i] = c0[i];
    for (std::int32_t k = 0; k < fociCount_; ++k)
    {
        const SphereNode& n = foci_[k]->sphereTree.Root();
        const float c[3] = {n.x, n.y, n.z};
        for (int i = 0; i < 3; ++i)
        {
            boxUpper_[i] = std::fmax(boxUpper_[i], c[i] + n.radius);
            boxLower_[i] = std::fmin(boxLower_[i], c[i] - n.radius);
        }
    }
    for (int i = 0; i < 3; ++i) fociCentre_[i] = 0.5f * (boxUpper_[i] + boxLower_[i]);
}

// Builds the matrix from yaw and pitch; roll is not used. With no frame it returns before clearing
// the change flags, so the change stays pending.
void CameraClass::WriteFrame()
{
    if (!frame_ || !(positionChanged_ || anglesChanged_)) return;
    kit::V3 forward{0, 0, -1}, pitched, at, right;
    RotatePitch(pitched, forward, angles_[1]);
    RotateAboutY(at, pitched, angles_[0]);
    kit::Normalize(at);
    // Taken from the yaw alone, so right stays level and the cross product for up still works when
    // the camera looks steeply down.
    RotateAboutY(right, forward, angles_[0] - kPi / 2.0f);
    kit::Normalize(right);
    kit::V3 up = kit::Cross(at, right);
    kit::Normalize(up);
    kit::Matrix* m = kit::FrameGetMatrix(frame_);
    m->right = right;
    m->up = up;
    m->at = at;
    m->pos = {position_[0], position_[1], position_[2]};
    kit::FrameUpdate(frame_);
    positionChanged_ = anglesChanged_ = false;
}
