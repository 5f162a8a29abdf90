#pragma once
// The set-up messages of a network game: the welcome the host sends a new
// client, the battle settings with the scenario's name and checksum, and each
// player's purchased task force (a two-player barrier).
//
// All run in phase 1 and are carried out on both machines; Execute decides
// by the machine's role. Received values are checked when read (sides 0/1,
// name lengths, group lists) and clamped when carried out.

#include <cstdint>
#include <string>

#include "Net/event.h"
#include "sai/group_list.h"
#include "util/hb_string.h"

namespace HB_Net
{

// The client's copy of the host's scenario file is known to match.
extern bool ScenarioFileReady;

class ClientWelcome : public EventOf<ClientWelcome>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;
    static constexpr std::size_t kMaxNameBytes = 255;

    ClientWelcome() : hostName("UNINITIALIZED") {}
    // Phase 1, turn -1, player -1.
    ClientWelcome(const std::string& name, std::int32_t side);

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Event::Serialize(ar);
        ar.Text(hostName);
        ar.Value(hostSide);
        ar.Check(hostName.size() <= kMaxNameBytes && (hostSide == 0 || hostSide == 1));
    }
    // On a connected client: player 0 takes the host's name and side.
    void Execute() override;

    HB_Util::String hostName;
    std::int32_t hostSide = 0;
};

class ScenarioData : public EventOf<ScenarioData>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;

    ScenarioData() = default;
    // Every field from the options record; the checksum of its scenario file
    // (0 when it cannot be read). Phase 1, turn -1, player -1.
    static ScenarioData* FromOptions();

    template <class Archive>
    void Serialize(Archive& ar)
    {
        Event::Serialize(ar);
        ar.Value(gameKind);
        ar.Value(timeLimit);
        ar.Value(gameSpeed);
        ar.Value(experience[0]);
        ar.Value(experience[1]);
        ar.Values(options);
        ar.Value(hostSide);
        ar.Value(setting);
        ar.Value(savedGame);
        ar.Values(reserved);
        ar.Text(scenarioName);
        ar.Value(checksum);
        ar.Check(hostSide == 0 || hostSide == 1);
    }
    // Both machines: the clamped settings into the options record and the
    // turn engine, the sides, then the local file's checksum: ready, or an
    // EventFileMissing with a transfer expected. On a connected client the
    // operation or campaign folder becomes the scenario's name (a new one is
    // named after its first scenario; empty for the other kinds) and the save
    // name "default". A name that is not a plain file name, or (on a client) a
    // saved operation or campaign, stores nothing, closes the session and
    // shows the mismatch text.
    void Execute() override;

    std::int32_t gameKind = 0;
    std::int32_t timeLimit = 0;
    std::int32_t gameSpeed = 1;
    std::int32_t experience[2] = {1, 1};
    std::uint8_t options[4] = {};
    std::int32_t hostSide = 0;
    std::int32_t setting = 0;
    std::uint8_t savedGame = 0;
    std::uint8_t reserved[3] = {};
    HB_Util::String scenarioName;
    std::uint8_t checksum = 0;
};

class TaskForceData : public EventOf<TaskForceData>
{
public:
    static const HB_Util::ClassDescriptor ClassInfo;

    TaskForceData() = default;
    // Copies of the lists; phase 1, turn -1, player -1.
    TaskForceData(const SAI::GroupList& availableList, const SAI::GroupList& chosenList,
                  std::int32_t pointsLeft, std::int32_t ownerIndex);

    // The lists count their own memory, not their stream form.
    int GetMemorySize() const override;

    // The chosen list first on the wire.
    template <class Archive>
    void Serialize(Archive& ar)
    {
        Event::Serialize(ar);
        ar.Nested(chosen);
        ar.Nested(available);
        ar.Value(points);
        ar.Value(owner);
        ar.Check(points >= 0 && (owner == 0 || owner == 1));
    }
    // Both machines: the own or the other task force is known; when both are,
    // the flags clear and the task-force screen loads the battle.
    void Execute() override;

    // Clears both flags (session start and end).
    static void ResetFlags();
    static bool OwnKnown();
    static bool OtherKnown();

    SAI::GroupList available;
    SAI::GroupList chosen;
    std::int32_t points = 0;
    std::int32_t owner = 0;
};

}  // namespace HB_Net
