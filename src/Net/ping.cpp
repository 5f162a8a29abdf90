#include "Net/ping.h"

#include "util/random.h"

namespace HB_Net
{

const HB_Util::ClassDescriptor Ping::ClassInfo{&Event::ClassInfo, "Ping"};
const HB_Util::ClassDescriptor SeedRandom::ClassInfo{&Event::ClassInfo, "SeedRandom"};

void SeedRandom::Execute()
{
    HB_Util::srand(static_cast<std::uint32_t>(seed));
    HB_Util::SeedKitRandom(static_cast<std::uint32_t>(seed));
}

}  // namespace HB_Net
