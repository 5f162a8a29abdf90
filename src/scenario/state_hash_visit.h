#pragma once
// How a record's visited fields enter the battle hash: plain values as their
// bytes (bools as one byte), arrays element by element, a growable list as its
// length and elements (so where one list ends and the next begins counts), a
// link as the slot of what it points at (-1 none), a presence as one byte.

#include <cstdint>
#include <type_traits>

#include "util/archive.h"
#include "util/state_fields.h"

namespace state_hash_detail
{
using HB_Util::StateHash;

template <class T>
void Put(StateHash& h, const T& v)
{
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::is_same_v<T, bool>)
    {
        const std::uint8_t b = v ? 1 : 0;
        h.Add(&b, 1);
    }
    else
        h.Add(&v, sizeof v);
}

template <class T, std::size_t N>
void PutAll(StateHash& h, const T (&values)[N])
{
    for (const T& v : values) Put(h, v);
}

// A link as the slot of what it points at.
template <class T>
void Link(StateHash& h, const T* p)
{
    const std::int32_t slot = p ? p->slot : -1;
    Put(h, slot);
}

struct HashVisit
{
    StateHash& h;

    template <class T>
    void operator()(const T& v)
    {
        if constexpr (std::is_arithmetic_v<T>)
            Put(h, v);
        else if constexpr (std::is_array_v<T>)
            for (const auto& e : v) (*this)(e);
        else if constexpr (std::is_pointer_v<T>)
        {
            const std::int32_t slot = v ? v->slot : -1;
            Put(h, slot);
        }
        else if constexpr (requires {
                               v.size();
                               v.begin();
                               typename T::value_type;
                           })
        {
            if constexpr (requires(T & t) { t.push_back(*t.begin()); })
                Put(h, static_cast<std::int32_t>(v.size()));
            for (const auto& e : v) (*this)(e);
        }
        else
            T::visit_state(v, *this);
    }

    template <class P>
    void operator()(presence_of<P> p)
    {
        Put(h, p.pointer != nullptr);
    }
};

}  // namespace state_hash_detail

// Feeds one record through its visit_state as the battle hash does.
template <class T>
void feed_state_record(HB_Util::StateHash& hash, const T& record)
{
    T::visit_state(record, state_hash_detail::HashVisit{hash});
}
