#pragma once
// The priority-ordered list that drives the view and the screens once per
// frame step. An object joins the list when constructed and leaves when
// destroyed; the list only links, it never owns. (What is drawn once per frame
// stands on the render list, view/render_list.h.) The simulation has no
// part in it: its tick runs before, and the battlefield's models are placed
// where the simulation left them as part of each pass (PlaceClumps).
//
// Order: ascending priority; equal priorities keep insertion order; the
// models are placed after the entries of priority 0 and below. During a
// pass an object must not delete or re-prioritise itself (its next link is
// read after its call returns); other objects may come and go.
// Main thread only.

#include <cstdint>

class Updateable
{
public:
    Updateable(std::int32_t priority, const char* name);
    ~Updateable();
    Updateable(const Updateable&) = delete;
    Updateable& operator=(const Updateable&) = delete;

    // dt: the tick's length in seconds.
    virtual void Update(float dt) = 0;

    std::int32_t GetPriority() const { return priority; }
    const char* GetName() const { return name; }

    Updateable* next = nullptr;
    Updateable* previous = nullptr;
    std::int32_t priority;
    std::uint8_t phase0 = 0;  // also run in phase 0
    std::uint8_t enabled = 1;
    char name[30] = {};
};

// The phase passed to the last UpdateAll.
extern std::int32_t CurrentUpdatePhase;

// Phase 0 runs enabled entries with the phase-0 flag; any other phase runs every enabled entry.
void UpdateAll(float dt, std::int32_t phase);
// Every model wrapper's frame and collision spheres to its position and angles,
// unless dt is 0 or the current phase is 1.
void PlaceClumps(float dt);

// The list head, for tests and diagnostics.
Updateable* FirstUpdateable();
