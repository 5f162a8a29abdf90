/*
 * Runs the update list in priority order and places the models once on the way through it. Objects
 * link themselves in on construction, and UpdateAll records the phase before anything else because
 * PlaceClumps reads it.
 */
#include "view/registry.h"

#include "env/world/clump_wrapper.h"

#include "util/priority_list.h"

std::int32_t CurrentUpdatePhase = 0;

namespace
{
Updateable* updateHead = nullptr;
}  // namespace

Updateable::Updateable(std::int32_t priorityValue, const char* nameText) : priority(priorityValue)
{
    HB_Util::CopyListName(name, nameText);
    HB_Util::PriorityListInsert(updateHead, this);
}

Updateable::~Updateable()
{
    priority = 0;
    enabled = 0;
    HB_Util::PriorityListUnlink(updateHead, this);
}

void PlaceClumps(float dt)
{
    // Phase 1 draws what phase 0 placed; a paused step leaves everything where it stands.
    if (dt == 0.0f || CurrentUpdatePhase == 1) return;
    for (ClumpWrapperClass* w = FirstClumpWrapper(); w; w = w->nextWrapper) w->Place();
}

void UpdateAll(float dt, std::int32_t phase)
{
    CurrentUpdatePhase = phase;
    bool placed = false;
    for (Updateable* u = updateHead; u;)
    {
        // With priorities -1, 0 and 2 the models are placed just before the 2. A disabled entry
        // triggers this too, and a list without positive priorities is handled after the loop.
        if (!placed && u->priority > 0)
        {
            PlaceClumps(dt);
            placed = true;
        }
        if (u->enabled && (phase != 0 || u->phase0)) u->Update(dt);
        u = u->next;
    }
    if (!placed) PlaceClumps(dt);
}

Updateable* FirstUpdateable()
{
    return updateHead;
}
