#include "env/world/registry.h"

#include <cstring>

std::int32_t CurrentUpdatePhase = 0;

namespace
{
Updateable* updateHead = nullptr;

void CopyName(char (&out)[30], const char* name)
{
    std::memset(out, 0, sizeof out);
    if (name) std::strncpy(out, name, sizeof out - 1);
}

// Sorted by priority; equal priorities keep insertion order.
void SortedInsert(Updateable*& head, Updateable* object)
{
    object->next = nullptr;
    object->previous = nullptr;
    if (!head)
    {
        head = object;
        return;
    }
    if (head->priority > object->priority)
    {
        object->next = head;
        head->previous = object;
        head = object;
        return;
    }
    Updateable* at = head;
    while (at->next && at->next->priority <= object->priority) at = at->next;
    object->next = at->next;
    object->previous = at;
    if (at->next) at->next->previous = object;
    at->next = object;
}

void Unlink(Updateable*& head, Updateable* object)
{
    if (object->previous)
        object->previous->next = object->next;
    else if (head == object)
        head = object->next;
    if (object->next) object->next->previous = object->previous;
    object->next = nullptr;
    object->previous = nullptr;
}
}  // namespace

Updateable::Updateable(std::int32_t priorityValue, const char* nameText) : priority(priorityValue)
{
    CopyName(name, nameText);
    SortedInsert(updateHead, this);
}

Updateable::~Updateable()
{
    priority = 0;
    enabled = 0;
    Unlink(updateHead, this);
}

void UpdateAll(float dt, std::int32_t phase)
{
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
