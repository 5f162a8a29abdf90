#pragma once
// The battle camera: the one camera through which the battlefield is seen.
// Position in world units; yaw, pitch, roll in radians (yaw 0 looks along -Z,
// pi/2 along +X; a positive pitch looks down).

#include <cstdint>
#include <functional>

#include "platform/kit/draw/camera.h"
#include "platform/kit/types.h"

namespace kit
{
struct Frame;
struct World;
struct Raster;
}  // namespace kit

struct CameraRect
{
    int x = 0, y = 0, width = 0, height = 0;
};

class Collideable;
class Renderable;
struct presentation_pose;

// The player's camera controls as read once per tick. The wheel deltas are 120
// per notch; the source clears them when it hands them over.
struct CameraControlInput
{
    bool shift = false, ctrl = false;
    // The battle screen's chat entry is open: keys do nothing (edges and wheel still act).
    bool keysBlocked = false;
    bool forward = false, back = false;            // W / Up, S / Down
    bool strafeRight = false, strafeLeft = false;  // E / Home, Q / End
    bool turnLeft = false, turnRight = false;      // A / Left, D / Right
    bool up = false, down = false;                 // R / Page Up, F / Page Down
    bool followSelected = false;                   // Shift + backslash
    bool nextInGroup = false, nextGroup = false;   // ] and [
    std::int32_t mouseX = 512, mouseY = 384;
    std::int32_t wheelDelta = 0;
    bool wheelWithKeys = false;  // a mouse button, Shift or Ctrl held while turning the wheel
    std::int32_t wheelDeltaMiddle = 0;
};

// Fills the controls and returns true while they apply (the battle or the map
// screen is current); false leaves the camera to its moves. Empty: no controls.
using CameraControlSource = std::function<bool(CameraControlInput&)>;

// What the follow keys need of the battle screens: the input controller's
// selected soldier (-1: none), the local player's side, and the battle
// screen's selection of a soldier by slot. Empty members do nothing.
struct CameraFollowLinks
{
    std::function<std::int32_t()> selectedSoldier;
    std::function<std::int32_t()> localSide;
    std::function<void(std::int32_t slot)> selectSoldier;
};

// The unit markers' size factor: 1 up to 100 units above the ground, then 0.04 more per unit.
extern float MarkerScale;

class CameraClass
{
public:
    CameraClass();
    ~CameraClass();
    CameraClass(const CameraClass&) = delete;
    CameraClass& operator=(const CameraClass&) = delete;

    void Reset();
    // A kit camera with its frame, frame-buffer and (when asked) z-buffer rasters.
    bool CreateCamera(int width, int height, bool withZBuffer);
    void DestroyCamera();
    void SetWorld(kit::World* world);
    kit::Camera* GetRwCamera() const { return camera_; }
    void GetPosition(float (&out)[3]) const;
    void GetAngles(float (&out)[3]) const;
    // At once; x and z kept within 20 units of the battlefield.
    void SetPosition(float x, float y, float z);
    void SetAngles(float yaw, float pitch, float roll);
    // At once at height y, so that the middle of the view, looking along the
    // present yaw with the pitch of that height, falls on the ground at (x, z).
    void Overlook(float x, float y, float z);
    void MoveTo(float x, float y, float z, float seconds);
    void TurnTo(float yaw, float pitch, float roll, float seconds);
    void GoToPreset(int index, float seconds);
    // rect null: the whole frame buffer. halfWidth 0.7 and aspect 4/3 at start-up.
    void SetViewWindow(const CameraRect* rect, float halfWidth, float aspect);
    void SetFarClipPlane(float distance);
    void SetNearClipPlane(float distance);
    // The per-tick step: controls, smooth moves, height rules, foci, then the
    // camera frame (rewritten only when something changed).
    void Update(float seconds);
    void HandleControls(float seconds);
    // At once behind the next soldier of the local side after the followed one (or
    // from the battle's first soldier), who becomes the followed soldier; nothing
    // when no soldier of that side is in the battle.
    void JumpToNextSoldier();
    // The same over the battle's soldiers as they stood (`count` poses in the battle's order).
    void JumpToNextSoldier(const presentation_pose* poses, int count);
    // The follow keys of one tick: Shift+\ follows the selected soldier, ] the next
    // man of the followed group, [ the next group of the local side. Each acts once
    // per press; `blocked` (chat open) lets every latch go and does nothing.
    void HandleFollowKeys(const CameraControlInput& in);
    void SetFollowLinks(CameraFollowLinks links) { followLinks_ = std::move(links); }
    // The followed soldier's slot and its group slot (-1: none) and a flag that tells the
    // camera's user the target changed. Setting a target also sets the follow flag, which a
    // manual move clears; the soldier tick then moves the camera behind the soldier.
    void SetFollowTarget(std::int32_t soldierSlot, std::int32_t groupSlot);
    std::int32_t FollowedSoldier() const { return followSoldier_; }
    std::int32_t FollowedGroup() const { return followGroup_; }
    bool FollowChanged() const { return followChanged_; }
    void SetFollowChanged(bool on) { followChanged_ = on; }
    // No target; the follow flag set again.
    void ClearFollowTarget();
    bool IsFollowing() const { return following_; }
    void SetFollowing(bool on) { following_ = on; }

    // Up to kMaxFoci objects; the objects must outlive their place in the list.
    static constexpr int kMaxFoci = 31;
    std::int32_t AddFocus(Collideable* object);
    std::int32_t RemoveFocus(Collideable* object);
    bool IsFocusActive() const { return focusMode_ && fociCount_ > 0; }
    void SetFocusMode(bool on);
    void GetFociCentre(float (&out)[3]) const;

    void SetControlSource(CameraControlSource source) { controls_ = std::move(source); }
    // The order-arrow renderer, re-prioritised as the camera climbs (null: none).
    void SetOrderArrowRenderer(Renderable* arrows);

    bool IsCreated() const { return created_; }

private:
    void WriteFrame();
    void ApplyHeightRules();
    float GroundBelow(float x, float z) const;
    // Where the middle of the view meets the ground from (x, y, z) at the
    // present yaw: the horizontal reach along the yaw.
    float ViewReach(float x, float y, float z) const;
    // Where the camera may stand, at height y and looking along `yaw`, for the
    // picture above the HUD to show mostly the battlefield: x within [lo[0], hi[0]]
    // and z within [lo[1], hi[1]] (a single place on an axis where the field is
    // too small for the view).
    void ViewBounds(float x, float y, float z, float yaw, float (&lo)[2], float (&hi)[2]) const;
    // Shifts the camera's new place (x, z) after a move, a climb or a turn so
    // that the picture keeps over the battlefield. A camera that stood outside
    // its bounds comes back rather than jump: with the keys' move, no tick takes
    // it further than twice the keys' `step`.
    void KeepViewOverField(float& x, float y, float& z, float step) const;
    void ComputeFociCentre();

    float position_[3] = {};
    float angles_[3] = {};
    float startPosition_[3] = {}, startAngles_[3] = {};
    float targetPosition_[3] = {}, targetAngles_[3] = {};
    float remainingPosition_[3] = {}, remainingAngles_[3] = {};
    float totalPosition_[3] = {}, totalAngles_[3] = {};
    bool positionChanged_ = false, anglesChanged_ = false;
    bool moving_[6] = {};
    bool created_ = false;
    kit::Camera* camera_ = nullptr;
    kit::Frame* frame_ = nullptr;
    kit::Raster* frameBuffer_ = nullptr;
    kit::Raster* frameBufferParent_ = nullptr;
    kit::Raster* zBuffer_ = nullptr;
    kit::Raster* zBufferParent_ = nullptr;
    kit::World* world_ = nullptr;
    float presets_[10][6] = {};
    bool focusMode_ = false;
    Collideable* foci_[kMaxFoci] = {};
    std::int32_t fociCount_ = 0;
    float boxUpper_[3] = {}, boxLower_[3] = {}, fociCentre_[3] = {};
    bool following_ = true;
    std::int32_t followSoldier_ = -1, followGroup_ = -1;
    CameraFollowLinks followLinks_;
    bool followLatch_[3] = {};  // Shift+\, ], [
    bool followChanged_ = false;
    CameraControlSource controls_;
    Renderable* arrows_ = nullptr;
    std::int32_t arrowPriority_ = 0;
};

// The one battle camera, alive for the whole run.
extern CameraClass BattleCamera;

// Where the camera stands to follow a unit of `kind` whose feet are at `feet`
// and who faces along (forwardX, forwardZ) (any length; zero faces -Z): behind
// and above him, far enough back that he and the ground around him show in
// the view above the HUD.
kit::V3 FollowEye(const kit::V3& feet, float forwardX, float forwardZ, std::int32_t kind);
// The pitch (radians, looking down) the camera keeps at `above` units over the ground.
float CameraPitchAbove(float above);
