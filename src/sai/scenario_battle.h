#pragma once
// The roster's view of the battle being played: the current scenario's
// defeated side, force values, group owners and end-of-battle steps. The
// battle set-up installs it in the roster and the battle's end removes it.

namespace SAI
{
namespace detail
{
class BattleLink;
}

// The one link over `current_scenario`; without a current scenario it answers
// as outside a battle.
detail::BattleLink& ScenarioBattle();

}  // namespace SAI
