#pragma once
// The forces of an operation or campaign carried from one battle to the next:
// after a battle the reorganised groups of result_list go into the saved-forces
// file; the next battle's set-up reads them back and each new group takes the
// saved group of its key.
//
// A saved group list is a chain of full_group objects through next_group, each
// with its men chained through the soldiers' group link. The chain holds one
// reference to every object in it; release_group_list gives them back.

#include <cstdint>
#include <string>
#include <string_view>

class AIOptionsC;
class full_group;
class scenario;
namespace SAI
{
class CPlayerManager;
}

// Reads the object-stream file at `path` and returns the head of the saved
// chain (the caller owns it), or null for a missing or unreadable file, one
// without a "scenario" object, or a group count of 0 or less. Objects of other
// classes are passed over; a group with fewer men than its member count keeps
// the men that are there.
full_group* read_group_list(std::string_view path);

// Takes the first group of the key out of the chain (the head moves on when it
// was the first) and returns it with a null next link; null, chain unchanged,
// when no group has the key. The caller releases the group.
full_group* find_saved_group(full_group*& head, std::int32_t key);

// Releases every group of the chain from `group` on, each with the men of its
// chain (a soldier or group is deleted when its last reference goes).
void release_group_list(full_group* group);

// The save after a battle: the options (saved flag set), the players, the
// scenario and its groups into one stream, then the file at the options' save
// path, written beside the old one and renamed over it. False, and the old file
// as it was, when the save name is no plain name, a step fails or the write
// fails; the options' saved flag is set in any case, as the options are written.
bool save_forces(AIOptionsC& options, const SAI::CPlayerManager& roster, scenario& battle);

// The save name of a new operation or campaign before its first save ("default").
inline constexpr std::string_view kNewGameSaveName = "default";
// The longest save name the save pop-up's field takes.
inline constexpr std::size_t kSaveNameFieldLength = 19;

// True while the options' save name is still the new game's placeholder (or no
// save of theirs has been written yet), so a save would need a name of its own.
bool needs_own_save_name(const AIOptionsC& options);

// A name for the first save of the options' operation or campaign: its folder
// name (else its scenario name), numbered " 2", " 3" ... past the saves already
// in the save folder so that none is overwritten, and no longer than the save
// pop-up's field. Empty when no such name is free.
std::string own_save_name(const AIOptionsC& options);
