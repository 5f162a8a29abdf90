// Saved players: the roster is replaced only by exactly two usable records.
#include <cstdint>

#include "Net/class_registration.h"
#include "sai/player_manager.h"
#include "support/demo_tables.h"

// Feeds each input to the saved-player reader as a file, over a roster rebuilt for every call,
// then checks the counts and sides and runs the computer purchase on whatever the load left. The
// demo tables are loaded once, before the first input.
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
    fuzz::WriteInput("players.sav", data, size);
    SAI::CPlayerManager roster;
    roster.CreateDefaultPlayers();
    roster.SetupVsComputer();
    // The roster already holds the default players, so the count below must be two whether the
    // load replaced them or not.
    const int read = roster.LoadPlayers("players.sav");
    fuzz::Expect(read == 0 || read == 2, "all or nothing");
    fuzz::Expect(roster.GetPlayerCount() == 2, "the roster keeps two players");
    for (int i = 0; i < 2; ++i)
    {
        const int side = roster.GetPlayerSide(i);
        fuzz::Expect(side >= -1 && side <= 1, "sides in range");
        if (const SAI::GroupList* groups = roster.GetPlayerGroups(i)) (void)groups->GetTotalCount();
    }
    roster.PurchaseForComputerPlayers();
    return 0;
}
