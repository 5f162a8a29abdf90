// A scenario file's forces: each player's groups, reserve and purchase points,
// checked against the demo group table, then the computer's purchase.
#include <cstdint>

#include "Net/class_registration.h"
#include "sai/player_manager.h"
#include "support/demo_tables.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    fuzz::LoadDemoTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = (HB_Net::RegisterCommonClasses(), true);
    (void)registered;
    fuzz::WriteInput("forces.scn", data, size);
    SAI::CPlayerManager roster;
    roster.CreateDefaultPlayers();
    roster.SetupVsComputer();
    roster.LoadForces("forces.scn");
    for (int i = 0; i < roster.GetPlayerCount(); ++i)
    {
        const SAI::GroupList* force = roster.GetPlayerGroups(i);
        for (int k = 0; force && k < force->GetSize(); ++k)
            fuzz::Expect(SAI::GroupList::IsValidType(force->GetEntry(k).type), "forces name table rows");
    }
    roster.PurchaseForComputerPlayers();
    return 0;
}
