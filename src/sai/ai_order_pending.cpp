// Until the turn engine's order messages exist the computer's orders go
// nowhere; the order-message work replaces this file.
#include "platform/sys/diag.h"
#include "sai/ai_order.h"

namespace SAI
{

void SendAIOrderToTurnEngine(const AIOrder& /*order*/) {}

}  // namespace SAI
