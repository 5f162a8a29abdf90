#pragma once
// Start-up objects of the battlefield drawing: the unit markers
// (soldier_markers.h), the world-edge skirt (skirt.h), the tree models
// (trees.h) and the model wrappers' clean-up (clump_wrapper.h).

#include <cstdint>

#include "view/render_list.h"
#include "view/skirt.h"
#include "view/soldier_markers.h"

namespace gfx
{
class Device;
}

// The device the scenery draws with: a test's, else the environment's, else the kit's (null headless).
gfx::Device* SceneryDevice();
void SetSceneryDevice(gfx::Device* device);

// Loads the tree models once at start-up (again when the texture detail
// changes); frees the trees of the world first. Always true.
bool LoadTreeModels();
void ReleaseTreeModels();
// Deletes every model wrapper left (shut-down; clump_wrapper.h).
void CleanupAllClumps();
