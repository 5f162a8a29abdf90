#pragma once
// The battle camera: the one camera through which the battlefield is seen.
// Position in world units; yaw, pitch, roll in radians (yaw 0 looks along -Z,
// pi/2 along +X; a positive pitch looks down).

#include <cstdint>

#include "platform/kit/camera.h"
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
    void MoveTo(float x, float y, float z, float seconds);
    void TurnTo(float yaw, float pitch, float roll, float seconds);
    void GoToPreset(int index, float seconds);
    // rect null: the whole frame buffer. halfWidth 0.7 and aspect 4/3 at start-up.
    void SetViewWindow(const CameraRect* rect, float halfWidth, float aspect);
    void SetFarClipPlane(float distance);
    void SetNearClipPlane(float distance);
    // The per-tick step: smooth moves, then the camera frame.
    void Update(float seconds);

    bool IsCreated() const { return created_; }

private:
    void WriteFrame();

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
};

// The one battle camera, alive for the whole run.
extern CameraClass BattleCamera;
