#pragma once
// Drawing the kit's worlds, models and textures with the engine's device, and
// the cameras in worlds. This is the kit's drawing side (library hb_kit_draw); the
// model side it draws (world.h, model.h, texture.h) links no drawing, so a
// program that only loads and animates models needs no GL.

namespace gfx
{
class Device;
class Surface;
}  // namespace gfx

namespace kit
{

struct Camera;
struct World;
class Clump;
struct Texture;

bool WorldAddCamera(World* world, Camera* camera);
void WorldRemoveCamera(World* world, Camera* camera);
// Renders the clumps for the camera in an update (nothing otherwise).
void WorldRender(World* world);
// The camera whose distance decides levels of detail.
void LODSetCamera(Camera* camera);
Camera* LODGetCamera();

// Draws the clump with the device, the camera's view and projection set: its
// own drawing when it has one (Clump::RenderSelf), else its atomics two-sided.
// A geometry that is not skinned is drawn from a device mesh, written to GL
// at its first draw (and again only for a new device or a changed geometry);
// a skinned one is placed on the CPU and streamed every frame.
void ClumpRender(gfx::Device& device, Clump* clump);
// Off: unskinned geometry is streamed every frame too (tests compare the two).
void SetModelBuffers(bool on);
bool ModelBuffers();

// The texture's device surface (32-bit ARGB with mip levels when mipmapping
// is on), made at the first call for the current device; null without a device.
gfx::Surface* TextureSurface(Texture* texture);

}  // namespace kit
