/*
 * Moves a camera smoothly through the world and hands the result to the graphics kit. CreateCamera
 * must succeed before anything reaches the kit. SetPosition and SetAngles jump, while MoveTo,
 * TurnTo and GoToPreset only record a start, a target and a time. Update then advances those moves
 * by the elapsed seconds, and WriteFrame builds the frame's matrix from position and angles if
 * either has changed. Angles are kept in radians, as yaw, pitch and roll.
 */
#include "env/camera.h"

#include <cmath>

#include "util/grid_bounds.h"
#include "env/vecmath.h"
#include "platform/kit/frame.h"
#include "platform/kit/world.h"

CameraClass BattleCamera;

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;

// Positions in world units, angles in degrees.
constexpr float kPresetTable[10][5] = {
    {745, 22, 725, 168, 22}, {651, 84, 732, 125, 23}, {768, 84, 649, 153, 23}, {951, 98, 694, 205, 16},
    {1108, 34, 842, 256, 4}, {965, 78, 983, 324, 18}, {714, 78, 960, 52, 13},  {774, 190, 751, 130, 51},
    {816, 206, 980, 0, 54},  {200, 122, 199, 315, 22},
};

float WrapAngle(float a)
{
    // Infinity minus a full turn is still infinity, so without this test the loop below would
    // never end.
    if (!std::isfinite(a)) return 0.0f;
    while (a > kTwoPi) a -= kTwoPi;
    while (a < 0.0f) a += kTwoPi;
    return a;
}
}  // namespace

CameraClass::CameraClass()
{
    Reset();
}

CameraClass::~CameraClass()
{
    Reset();
}

// Forgets the kit objects without freeing them; DestroyCamera frees them first and then calls
// this.
void CameraClass::Reset()
{
    for (int i = 0; i < 3; ++i)
    {
        position_[i] = angles_[i] = 0.0f;
        startPosition_[i] = startAngles_[i] = targetPosition_[i] = targetAngles_[i] = 0.0f;
        remainingPosition_[i] = remainingAngles_[i] = totalPosition_[i] = totalAngles_[i] = 0.0f;
    }
    // Entries 0 to 2 stand for x, y and z, and 3 to 5 for yaw, pitch and roll.
    for (bool& m : moving_) m = false;
    positionChanged_ = anglesChanged_ = false;
    created_ = false;
    camera_ = nullptr;
    frame_ = nullptr;
    frameBuffer_ = frameBufferParent_ = zBuffer_ = zBufferParent_ = nullptr;
    world_ = nullptr;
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

bool CameraClass::CreateCamera(int width, int height, bool withZBuffer)
{
    kit::Camera* camera = kit::CameraCreate();
    kit::Frame* frame = kit::FrameCreate();
    kit::Raster* parent = kit::RasterCreate(width, height, kit::RasterType::Camera);
    // Starts empty and is then laid over the parent. The camera draws into this part, so
    // SetViewWindow can move or resize the view without allocating the full raster again.
    kit::Raster* sub = kit::RasterCreate(0, 0, kit::RasterType::Camera);
    kit::Raster* zParent = withZBuffer ? kit::RasterCreate(width, height, kit::RasterType::ZBuffer) : nullptr;
    kit::Raster* zSub = withZBuffer ? kit::RasterCreate(0, 0, kit::RasterType::ZBuffer) : nullptr;
    bool ok = camera && frame && parent && sub && kit::RasterSubRaster(sub, parent, 0, 0, width, height);
    if (ok && withZBuffer) ok = zParent && zSub && kit::RasterSubRaster(zSub, zParent, 0, 0, width, height);
    // Everything was requested before the check, so any mix of objects may exist here; each is
    // tested, and sub-rasters go before their parents.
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
    // Not a jump: the camera glides from its present position to the first preset during the next
    // two seconds of Update.
    GoToPreset(0, 2.0f);
    kit::CameraSetFogDistance(camera_, 420.0f);
    return true;
}

void CameraClass::DestroyCamera()
{
    if (camera_)
    {
        // The frame and rasters are detached first, so the camera no longer refers to them when
        // they are destroyed below. Reset then nulls the pointers, and a second call finds nothing
        // to free.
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

// Keeps x and z within 20 units of the terrain's edges and cancels any glide. On terrain 1000
// wide, 1050 becomes 1020 and -35 becomes -20. Height is taken as given, and MoveTo does not limit
// its target.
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

void CameraClass::SetAngles(float yaw, float pitch, float roll)
{
    angles_[0] = WrapAngle(yaw);
    angles_[1] = pitch;
    angles_[2] = roll;
    anglesChanged_ = true;
    moving_[3] = moving_[4] = moving_[5] = false;
}

// Starts from the current position, so a call in the middle of a glide changes course without a
// jump. With zero seconds the target is reached at the next Update.
void CameraClass::MoveTo(float x, float y, float z, float seconds)
{
    const float target[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
    {
        startPosition_[i] = position_[i];
        targetPosition_[i] = target[i];
        remainingPosition_[i] = totalPosition_[i] = seconds;
        moving_[i] = true;
    }
}

void CameraClass::TurnTo(float yaw, float pitch, float roll, float seconds)
{
    const float target[3] = {WrapAngle(yaw), pitch, roll};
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

void CameraClass::SetViewWindow(const CameraRect* rect, float halfWidth, float aspect)
{
    if (!camera_ || !frameBufferParent_) return;
    // Without a rectangle the view covers the whole parent raster.
    CameraRect r = rect ? *rect : CameraRect{0, 0, frameBufferParent_->width, frameBufferParent_->height};
    kit::V2 window;
    // The one video mode is exclusive: the window follows the half width and the aspect.
    window.x = halfWidth;
    // A half width of 0.6 with an aspect of 1.5 gives a half height of 0.4; an aspect of zero
    // gives a square window instead of a division by zero.
    window.y = aspect != 0.0f ? halfWidth / aspect : halfWidth;
    kit::RasterSubRaster(frameBuffer_, frameBufferParent_, r.x, r.y, r.width, r.height);
    if (zBuffer_ && zBufferParent_) kit::RasterSubRaster(zBuffer_, zBufferParent_, r.x, r.y, r.width, r.height);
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
    for (int i = 0; i < 3; ++i)
    {
        if (!moving_[i]) continue;
        remainingPosition_[i] = std::fmax(0.0f, remainingPosition_[i] - seconds);
        // The share of the way covered: 0.5 seconds into a 2 second move, 1.5 remain and t is
        // 0.25. A total of zero or less counts as arrived.
        float t = totalPosition_[i] > 0.0f ? std::fmin(1.0f, 1.0f - remainingPosition_[i] / totalPosition_[i]) : 1.0f;
        position_[i] = startPosition_[i] + (targetPosition_[i] - startPosition_[i]) * t;
        if (position_[i] == targetPosition_[i]) moving_[i] = false;
        positionChanged_ = true;
    }
    for (int i = 0; i < 2; ++i)  // roll is not advanced
    {
        if (!moving_[3 + i]) continue;
        remainingAngles_[i] = std::fmax(0.0f, remainingAngles_[i] - seconds);
        float t = totalAngles_[i] > 0.0f ? std::fmin(1.0f, 1.0f - remainingAngles_[i] / totalAngles_[i]) : 1.0f;
        float d = targetAngles_[i] - startAngles_[i];
        // Takes the shorter way round. From 350 to 10 degrees the plain difference is -340, which
        // becomes +20, and WrapAngle carries the result past 360.
        if (std::fabs(d) > kPi) d = d > 0.0f ? -(kTwoPi - std::fabs(d)) : (kTwoPi - std::fabs(d));
        angles_[i] = WrapAngle(startAngles_[i] + d * t);
        float left = std::fabs(angles_[i] - targetAngles_[i]);
        // Near a full turn counts as arrived too. A pitch target of -10 degrees is not wrapped,
        // but the angle is and ends at 350, so the two differ by a whole turn.
        if (left < 0.01f || std::fabs(left - kTwoPi) < 0.01f) moving_[3 + i] = false;
        anglesChanged_ = true;
    }
    WriteFrame();
}

void CameraClass::WriteFrame()
{
    // The changed flags are cleared only after writing, so a position set while there is no frame
    // is still waiting when one exists.
    if (!frame_ || !(positionChanged_ || anglesChanged_)) return;
    kit::V3 forward{0, 0, -1}, pitched, at, right;
    // Pitch is applied before yaw, while the view still points along the z axis; the other order
    // would tilt about the wrong axis.
    RotatePitch(pitched, forward, angles_[1]);
    RotateAboutY(at, pitched, angles_[0]);
    kit::Normalize(at);
    // Built from yaw alone, so it stays level whatever the pitch. Roll plays no part in the
    // matrix.
    RotateAboutY(right, forward, angles_[0] - kPi / 2.0f);
    kit::Normalize(right);
    kit::V3 up = kit::Cross(at, right);
    kit::Normalize(up);
    kit::Matrix* m = kit::FrameGetMatrix(frame_);
    m->right = right;
    m->up = up;
    m->at = at;
    m->pos = {position_[0], position_[1], position_[2]};
    // The matrix was written in place, so the kit has to be told that the frame changed.
    kit::FrameUpdate(frame_);
    positionChanged_ = anglesChanged_ = false;
}
