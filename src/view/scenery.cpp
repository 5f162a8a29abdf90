/*
 * Picks the device for scenery drawing; the override is not owned, so pass null before destroying
 * that device.
 */
#include "view/scenery.h"

#include "platform/kit/draw/engine.h"
#include "view/environment.h"

namespace
{
gfx::Device* testDevice = nullptr;
}

gfx::Device* SceneryDevice()
{
    if (testDevice) return testDevice;
    if (gfx::Device* d = EnvironmentDevice()) return d;
    return kit::GetDevice();
}

void SetSceneryDevice(gfx::Device* device)
{
    testDevice = device;
}
