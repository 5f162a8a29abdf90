#pragma once
// Start-up objects of the battlefield drawing whose work comes later: the
// unit markers, the world-edge skirt, the tree models and the model wrappers'
// clean-up. Each joins its render list now, so the lists keep the start-up order.

#include <cstdint>

#include "env/registry.h"

class SoldierDataGraphicsController : public Renderable
{
public:
    SoldierDataGraphicsController() : Renderable(-890, "SoldierMarkers") {}
    void Render() override {}
    std::int32_t GetDrawnCount() override { return 0; }
};

class SkirtClass : public Renderable
{
public:
    SkirtClass() : Renderable(-8, "Skirt") {}
    void Render() override {}
    std::int32_t GetDrawnCount() override { return 0; }
    void Show() { visible = 1; }
    void Hide() { visible = 0; }
};

// Loads the tree models once at start-up; true when they are available.
bool LoadTreeModels();
void ReleaseTreeModels();
// Deletes every model wrapper left (shut-down; clump_wrapper.h).
void CleanupAllClumps();
