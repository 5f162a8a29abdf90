#pragma once
// Rasters and cameras. A camera raster is the device's 1024 x 768 frame (or a
// sub-raster: a rectangle of it); a z raster is its depth buffer. A camera
// looks along its frame's `at` vector; the screen's right is the frame's
// -right (right-handed frames), so at yaw 0 (right (-1,0,0), up (0,1,0),
// at (0,0,-1)) the camera looks along -Z with world +X to the right.
//
// Ownership: the creator destroys what it creates; destroying a camera does
// not destroy its frame or rasters.

#include <cstdint>

#include "platform/kit/types.h"

namespace kit
{

struct Frame;
struct World;

enum class RasterType
{
    Normal,
    ZBuffer,
    Camera,
    Texture,
};

struct Raster
{
    int width = 0, height = 0;
    RasterType type = RasterType::Normal;
    Raster* parent = nullptr;  // a sub-raster's parent
    int x = 0, y = 0;          // offset inside the top parent
};

// A camera or z raster of w x h (0 x 0 for an empty raster that takes a
// sub-raster later). Null for negative sizes.
Raster* RasterCreate(int width, int height, RasterType type);
void RasterDestroy(Raster* raster);
// Makes `sub` a view of the rectangle of `parent` (clipped to it).
bool RasterSubRaster(Raster* sub, Raster* parent, int x, int y, int width, int height);
int RasterWidth(const Raster* raster);
int RasterHeight(const Raster* raster);
// The raster that 2D drawing goes to; Push/Pop nest.
void RasterPush(Raster* raster);
void RasterPop();
Raster* RasterCurrent();

struct Camera;

Camera* CameraCreate();
void CameraDestroy(Camera* camera);
void CameraSetFrame(Camera* camera, Frame* frame);
Frame* CameraGetFrame(const Camera* camera);
void CameraSetRaster(Camera* camera, Raster* raster);
Raster* CameraGetRaster(const Camera* camera);
void CameraSetZRaster(Camera* camera, Raster* raster);
Raster* CameraGetZRaster(const Camera* camera);
// Half extents of the view window at distance 1.
void CameraSetViewWindow(Camera* camera, V2 window);
V2 CameraGetViewWindow(const Camera* camera);
void CameraSetNearClip(Camera* camera, float distance);
float CameraGetNearClip(const Camera* camera);
void CameraSetFarClip(Camera* camera, float distance);
float CameraGetFarClip(const Camera* camera);
// Fog starts at this distance and is full at the far clip.
void CameraSetFogDistance(Camera* camera, float distance);
float CameraGetFogDistance(const Camera* camera);
World* CameraGetWorld(const Camera* camera);

constexpr unsigned kClearImage = 1;
constexpr unsigned kClearZ = 2;
// Clears the camera's raster rectangle. False without a device or raster.
bool CameraClear(Camera* camera, RGBA color, unsigned flags);
// Sets the device up for the camera (viewport, view and projection, fog).
// False without a device, frame or raster, or when an update is open.
bool CameraBeginUpdate(Camera* camera);
void CameraEndUpdate(Camera* camera);
// Shows the frame in the window.
void CameraShowRaster(Camera* camera);
// The camera in an update, or null.
Camera* CameraCurrent();
// The line through a raster pixel from the near to the far clip plane, in world space.
Line CameraPixelRay(Camera* camera, float px, float py);
// Device matrices of the camera (view: world to camera space looking down +Z).
gfx::Matrix4 CameraViewMatrix(Camera* camera);
gfx::Matrix4 CameraProjectionMatrix(const Camera* camera);

}  // namespace kit
