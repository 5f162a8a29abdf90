/*
 * Keeps a priority list of objects that link themselves in on construction and out on destruction,
 * and runs their updates.
 */
#include "env/world/registry.h"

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

void UpdateAll(float dt, std::int32_t phase)
{
    // Set before the pass so that each Update can read the current phase.
    CurrentUpdatePhase = phase;
    for (Updateable* u = updateHead; u;)
    {
        if (u->enabled && (phase != 0 || u->phase0)) u->Update(dt);
        u = u->next;
    }
}

Updateable* FirstUpdateable()
{
    return updateHead;
}
