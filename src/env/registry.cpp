#include "env/registry.h"

#include <cstring>

std::int32_t CurrentUpdatePhase = 0;

namespace
{
Updateable* updateHead = nullptr;
Renderable* renderHead = nullptr;

void CopyName(char (&out)[30], const char* name)
{
    std::memset(out, 0, sizeof out);
    if (name) std::strncpy(out, name, sizeof out - 1);
}

template <class T>
void SortedInsert(T*& head, T* object)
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
    T* at = head;
    while (at->next && at->next->priority <= object->priority) at = at->next;
    object->next = at->next;
    object->previous = at;
    if (at->next) at->next->previous = object;
    at->next = object;
}

template <class T>
void Unlink(T*& head, T* object)
{
    if (object->previous)
        object->previous->next = object->next;
    else if (head == object)
        head = object->next;
    if (object->next) object->next->previous = object->previous;
    object->next = nullptr;
    object->previous = nullptr;
}

void RenderPass(bool beforeWorld)
{
    SaveRenderState();
    for (Renderable* r = renderHead; r;)
    {
        if (r->visible == 1 && (r->priority < 0) == beforeWorld) r->Render();
        r = r->next;
    }
    RestoreRenderState();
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

Renderable::Renderable(std::int32_t priorityValue, const char* nameText) : priority(priorityValue)
{
    CopyName(name, nameText);
    SortedInsert(renderHead, this);
}

Renderable::~Renderable()
{
    priority = 0;
    visible = 0;
    Unlink(renderHead, this);
}

void Renderable::SetPriority(std::int32_t newPriority)
{
    Unlink(renderHead, this);
    priority = newPriority;
    SortedInsert(renderHead, this);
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

void RenderPassBeforeWorld()
{
    RenderPass(true);
}

void RenderPassAfterWorld()
{
    RenderPass(false);
}

Updateable* FirstUpdateable()
{
    return updateHead;
}

Renderable* FirstRenderable()
{
    return renderHead;
}

// The drawing device joins these when it lands; until then there is no state to keep.
void SaveRenderState() {}
void RestoreRenderState() {}
