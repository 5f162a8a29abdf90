#pragma once
// An intrusive doubly linked list kept in ascending priority; equal priorities
// keep insertion order. T has next, previous and priority members. The list
// only links, it never owns.

#include <cstddef>
#include <cstring>

namespace HB_Util
{
template <class T>
void PriorityListInsert(T*& head, T* object)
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
void PriorityListUnlink(T*& head, T* object)
{
    if (object->previous)
        object->previous->next = object->next;
    else if (head == object)
        head = object->next;
    if (object->next) object->next->previous = object->previous;
    object->next = nullptr;
    object->previous = nullptr;
}

// A list entry's name: cut to fit, always terminated.
template <std::size_t N>
void CopyListName(char (&out)[N], const char* name)
{
    std::memset(out, 0, sizeof out);
    if (name) std::strncpy(out, name, sizeof out - 1);
}
}  // namespace HB_Util
