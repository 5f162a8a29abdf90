/*
 * Turns queued orders into the moves and halts that the battle's cover schedule understands, and
 * passes its answer back to the turn engine.
 */
#include "Net/frame_cover.h"

#include "Net/frame.h"
#include "Net/orders.h"

namespace HB_Net
{

void PreferCoverForQueued(const Event& event)
{
    if (const auto* move = dynamic_cast<const OrderMove*>(&event))
        prefer_battle_cover_near(move->point[0], move->point[2]);
}

std::vector<battle_move> FrameMoves(const HostFrame& frame)
{
    // The move test comes first, so a move order never lands in the halt branch. A halt has no
    // destination: its point stays 0, 0 and its mode -1. Support orders and events that are not
    // orders add nothing.
    std::vector<battle_move> moves;
    for (int i = 0; i < frame.GetCount(); ++i)
        if (const auto* move = dynamic_cast<const OrderMove*>(frame.At(i)))
            moves.push_back(
                {move->group, move->mode == MOVE_DEPLOY, move->point[0], move->point[2], move->mode});
        else if (const auto* order = dynamic_cast<const Order*>(frame.At(i));
                 order && !dynamic_cast<const OrderSupport*>(order))
            moves.push_back({order->group, false, 0.0f, 0.0f, -1, true});
    return moves;
}

bool TurnCoverCheck(const TurnCover& turn)
{
    battle_turn_cover ask;
    if (turn.frame) ask.moves = FrameMoves(*turn.frame);
    if (turn.coming) ask.coming = FrameMoves(*turn.coming);
    ask.halts = turn.halts;
    ask.everyone = turn.everyone;
    ask.deploying = turn.deploying;
    return battle_cover_ready_for_turn(ask);
}

}  // namespace HB_Net
