#pragma once
// What the roster asks of the battle being played and of the strategic map,
// behind narrow interfaces until those modules are wired in. Without a link
// the roster behaves as outside a battle: no battle object, no defeated side,
// no values, no victory points, and the end-of-battle steps do not run.

namespace SAI::detail
{

class BattleLink
{
public:
    virtual ~BattleLink() = default;

    // A current battle object exists.
    virtual bool HasBattle() const = 0;
    // The side that surrendered or has no able men left; -1 when none.
    virtual int GetDefeatedSide() const = 0;
    // Sum of the current values (price reduced by losses) of the groups that
    // belong to the player of that index and side.
    virtual int GetForceValue(int playerIndex, int side) const = 0;
    // The roster index recorded by the group in that slot; -1 for an invalid or empty slot.
    virtual int GetGroupPlayerIndex(int groupSlot) const = 0;

    // The end-of-battle steps, called in this order.
    virtual void ResolveCaptures() = 0;
    virtual void AwardExperience() = 0;
    virtual void ReorganiseAfterBattle() = 0;
    virtual void AwardMedals(int side, int resultLevel, bool humanPlayer) = 0;
};

class VictoryPointSource
{
public:
    virtual ~VictoryPointSource() = default;
    // Sum of the point values of the victory locations held by the side.
    virtual int GetVictoryPoints(int side) const = 0;
};

}  // namespace SAI::detail
