// Support fire is built elsewhere; until it lands a support order fires nothing.
#include "Net/orders.h"
#include "scenario/scenario.h"

bool scenario::order_artillery(const HB_Net::OrderSupport& /*order*/)
{
    return false;
}

bool scenario::order_air_support(const HB_Net::OrderSupport& /*order*/)
{
    return false;
}

bool scenario::order_naval_support(const HB_Net::OrderSupport& /*order*/)
{
    return false;
}
