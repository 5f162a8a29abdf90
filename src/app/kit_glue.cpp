#include "app/kit_glue.h"

#include "platform/kit/engine.h"
#include "platform/kit/spline.h"
#include "platform/kit/types.h"
#include "platform/kit/world.h"

bool AttachRenderWarePlugins()
{
    // Random, world, spline, collision, key-frame and hierarchical animation,
    // skin, atomic level of detail, user data.
    const unsigned ids[] = {0x10C, 0x501, 0x102, 0x11D, 0x108, 0x11E, 0x116, 0x112, 0x11F};
    for (unsigned id : ids)
    {
        if (!kit::AttachPlugin(id)) return false;
    }
    return true;
}

kit::World* CreateEmptyWorld()
{
    kit::BBox box;
    box.inf = {0, 0, 0};
    box.sup = {3000, 3000, 3000};
    return kit::WorldCreate(box);
}

void DestroyEmptyWorld(kit::World* world)
{
    if (world) kit::WorldDestroy(world);
}

bool AddCameraToWorld(kit::World* world, kit::Camera* camera)
{
    if (!world || !camera || !kit::WorldAddCamera(world, camera)) return false;
    kit::LODSetCamera(camera);
    return true;
}

void RemoveCameraFromWorld(kit::World* world, kit::Camera* camera)
{
    if (world && camera) kit::WorldRemoveCamera(world, camera);
}

bool GetSplineMatrix(const kit::Spline* spline, float t, kit::Matrix* out)
{
    if (!spline || !out) return false;
    return kit::SplineFindMatrix(spline, kit::kSplinePathSmooth, t, kit::V3{0, 1, 0}, *out);
}
