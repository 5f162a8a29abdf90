#include "env/environment.h"

#include <string>

#include "platform/kit/camera.h"
#include "platform/kit/engine.h"
#include "platform/sys/diag.h"

namespace
{
struct EnvBlock
{
    kit::World* world = nullptr;
    gfx::Device* device = nullptr;
    kit::Camera* camera = nullptr;
    EnvironmentObjects objects;
    float cameraPosition[3] = {};
} EnvLib;
}  // namespace

bool InitEnvironmentSystem(const EnvironmentInitParams& params)
{
    EnvLib.camera = params.camera;
    EnvLib.world = params.world;
    sys::DebugOut("------------------------------------------\nInitEnvironmentSystem() - Starting up system!\n");
    sys::DebugOut(std::string("Environment System, built ") + __DATE__ + " at " + __TIME__ + "\n");
    if (!EnvLib.camera || !kit::CameraBeginUpdate(EnvLib.camera)) return false;
    EnvLib.device = kit::GetDevice();
    if (!EnvLib.device)
    {
        sys::DebugOut("InitEnvironmentSystem(): Failed to get Direct 3d Device!\n");
        kit::CameraEndUpdate(EnvLib.camera);
        return false;
    }
    kit::CameraEndUpdate(EnvLib.camera);
    return EnvLib.device != nullptr;
}

EnvironmentObjects& GetEnvironmentObjects(EnvironmentObjects& out)
{
    out = EnvLib.objects;
    return out;
}

bool LoadEnvironment(const std::string& path)
{
    sys::DebugOut("LoadEnvironment: Enter\n");
    if (!EnvLib.objects.land)
    {
        sys::DebugOut(
            "LoadEnvironment(): EnvLib_LandSystem was NULL. Make sure you initialized the environment system.\n");
        return false;
    }
    sys::DebugOut("LoadEnvironment() - Loading file: " + path + "\n");
    return false;
}

bool ResetEnvironment()
{
    return true;
}

void SetEnvironmentCameraPosition(float x, float y, float z)
{
    EnvLib.cameraPosition[0] = x;
    EnvLib.cameraPosition[1] = y;
    EnvLib.cameraPosition[2] = z;
}

bool ShutdownEnvironmentSystem()
{
    EnvLib.objects = EnvironmentObjects{};
    EnvLib.device = nullptr;
    return true;
}

void ApplyTextureSearchPath() {}

gfx::Device* EnvironmentDevice()
{
    return EnvLib.device;
}
