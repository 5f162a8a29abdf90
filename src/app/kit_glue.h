#pragma once

#include <string>
// The program's glue to the 3D kit: plugins, the empty world every battle
// draws into, the camera in it, and matrices along route splines.

namespace kit
{
struct World;
struct Camera;
struct Spline;
struct Matrix;
}  // namespace kit

// Attaches the kit features the game uses, in a fixed order, then the
// program's frame-name extension; false when one fails.
bool AttachRenderWarePlugins();

namespace kit
{
struct Frame;
}
// Frame names (stored in model files as the name and a NUL). Empty when unnamed
// or before the extension is attached.
void SetFrameName(kit::Frame* frame, const std::string& name);
std::string GetFrameName(kit::Frame* frame);
// A world bounded by (0,0,0)-(3000,3000,3000); null when it cannot be made.
kit::World* CreateEmptyWorld();
void DestroyEmptyWorld(kit::World* world);
// Adds the camera to the world and makes it the level-of-detail camera.
bool AddCameraToWorld(kit::World* world, kit::Camera* camera);
// Removes the camera from the world; false when either is null.
bool RemoveCameraFromWorld(kit::World* world, kit::Camera* camera);
// The frame on the smooth path at t with up (0,1,0); false for a null spline or matrix.
bool GetSplineMatrix(const kit::Spline* spline, float t, kit::Matrix* out);
