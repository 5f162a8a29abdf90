#pragma once
// An order of the computer opponent, as a plain record until it is sent: the
// players keep these in their queues (and in the state hash) and turn each one
// into the turn engine's order message only when it leaves.
//
// Sending: SendAIOrder builds the message, stamps its turn and hands it to the
// turn engine's queue and its replay list. Tests may install a sink instead;
// the sink sees every order that would have been sent, in sending order.

#include <cstdint>

namespace SAI
{

struct AIOrder
{
    enum Kind : std::int32_t
    {
        kMove = 0,
        kAttackGroup = 1,
        kAttackLocation = 2,
        kDefend = 3,
        kSupport = 4
    };
    // Move modes.
    static constexpr std::int32_t kAssault = 0, kMarch = 1, kDeploy = 3;

    std::int32_t kind = kMove;
    std::int32_t player = 0;  // the owning player's roster index
    std::int32_t group = -1;  // -1 in a support order
    std::int32_t mode = 0;    // move mode, fire mode or support kind
    std::int32_t targetGroup = -1;
    std::uint8_t chained = 0;
    float point[3] = {0.0f, 0.0f, 0.0f};

    static AIOrder Move(int player, int group, int mode, const float (&p)[3]);
    static AIOrder Defend(int player, int group, const float (&p)[3]);
    static AIOrder AttackGroup(int player, int group, int target);
    static AIOrder AttackLocation(int player, int group, const float (&p)[3]);
    static AIOrder Support(int player, int kind, const float (&p)[3]);
};

// Deploy moves take effect in the deployment phase, everything else in battle.
inline bool IsDeploymentOrder(const AIOrder& order)
{
    return order.kind == AIOrder::kMove && order.mode == AIOrder::kDeploy;
}

using AIOrderSink = void (*)(const AIOrder& order);
// Installs a sink (null: the turn engine). Returns the previous one.
AIOrderSink SetAIOrderSink(AIOrderSink sink);

// Hands the order to the sink or, without one, to the turn engine and the
// replay list (nothing without a turn engine or while it runs a replay). The turn is the engine's frame
// end; a deploy move outside the deployment phase gets turn 0.
void SendAIOrder(const AIOrder& order);
// The turn engine's half of SendAIOrder.
void SendAIOrderToTurnEngine(const AIOrder& order);

}  // namespace SAI
