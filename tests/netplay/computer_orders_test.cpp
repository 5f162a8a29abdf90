// The computer's planned orders in a network game: each machine plans for
// both players, and sends only those of its own player.

#include <gtest/gtest.h>

#include <vector>

#include "Net/net_manager.h"
#include "Net/orders.h"
#include "sai/ai_order.h"
#include "support/guards.h"

namespace
{

// A network game seen from the machine of player `local`.
class NetworkGameLink : public HB_Net::SessionLink
{
public:
    NetworkGameLink(bool network, int local) : network_(network), local_(local) {}
    bool IsNetworkGame() const override { return network_; }
    int GetLocalPlayerIndex() const override { return local_; }

private:
    bool network_;
    int local_;
};

// The players whose orders wait in the engine's queues, in queue order.
std::vector<int> QueuedPlayers(const HB_Net::NetManager& engine)
{
    std::vector<int> players;
    for (const HB_Net::EventQueue& queue : engine.eventQueues)
        for (int i = 0; i < queue.GetCount(); ++i)
            if (const auto* o = dynamic_cast<const HB_Net::Order*>(queue.At(i)))
                players.push_back(o->playerIndex);
    return players;
}

TEST(ComputerOrders, EachMachineSendsOnlyItsOwnPlayersPlannedOrders)
{
    struct Case
    {
        const char* what;
        bool network;
        int local;
        std::vector<int> sent;
    };
    const Case cases[] = {
        {"one-player game: the computer's and the player's plan both go", false, 0, {0, 1}},
        {"network host", true, 0, {0}},
        {"network client", true, 1, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(HB_Net::Init());
        hbtest::OnExit shutdown([] { HB_Net::Shutdown(); });
        HB_Net::NetManager& engine = *HB_Net::GetNetManager();
        NetworkGameLink link(c.network, c.local);
        engine.SetSessionLink(&link);
        hbtest::OnExit unlink([&engine] { engine.SetSessionLink(nullptr); });
        engine.currentPhase = HB_Net::kPhaseDeployment;
        const float point[3] = {10.0f, 0.0f, 20.0f};
        SAI::SendAIOrderToTurnEngine(SAI::AIOrder::Move(0, 0, SAI::AIOrder::kDeploy, point));
        SAI::SendAIOrderToTurnEngine(SAI::AIOrder::Move(1, 3, SAI::AIOrder::kDeploy, point));
        EXPECT_EQ(QueuedPlayers(engine), c.sent);
        EXPECT_EQ(engine.replay.GetCount(), static_cast<int>(c.sent.size()));
    }
}

}  // namespace
