#pragma once
// The priority-ordered list that drives everything updated once per tick. An
// object joins the list when constructed and leaves when destroyed; the list
// only links, it never owns. (What is drawn once per frame stands on the
// view's render list, env/view/render_list.h.)
//
// Order: ascending priority; equal priorities keep insertion order. During a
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

// The list head, for tests and diagnostics.
Updateable* FirstUpdateable();
