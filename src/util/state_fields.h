#pragma once
// Simulation records name their state once, in a static member template
//
//   template <class Self, class Visit> static void visit_state(Self& self, Visit&& visit)
//
// that calls visit(field) for every field of the battle's state, in a fixed
// order, on a const or a changeable record alike. The state hash is made from
// these visits (scenario/battle_state_hash.cpp). A pointer to another record
// is visited as a link (the record's slot); a pointer to what is not state (a
// model part, a spline built from the route's points) through presence():
// only whether it is set counts. Beside each visitor a size check fails the
// build when a field is added to the record, until the field is visited or
// named there as not simulation state.

template <class P>
struct presence_of
{
    P& pointer;
};

template <class P>
presence_of<P> presence(P& pointer)
{
    return {pointer};
}
