#pragma once
// The view's side of the battle's ticks: it plays the records of the battle's
// presentation list (sim/presentation.h) in their order, doing what the
// battle would have done at that point of its tick: sounds and speech heard
// from the battle camera, flashes, tracers, thrown grenades and explosions,
// engine sounds, smoke particles placed, units drawn or not, the camera behind
// the soldier it follows, the buildings cut away for the camera, the computer
// player's sector outlines and camera jumps, the camera placed by a set-up;
// and, through the program's links, the selection, the play-time clock,
// textures released and the error box.
//
// The program plays the list after each battle tick and after each turn
// engine tick, before the frame step's updates; a test that ticks a battle
// itself plays it when it wants to see the effects. Objects the environment
// lacks (headless: no flashes, tracers, grenades) are skipped; the test hooks
// MuzzleFlashes and Tracers stand in for missing ones. Main thread only.

#include <cstdint>
#include <functional>

#include "sai/sector_map.h"

class LineClass;

// What the records ask of the program around the view. An empty link does
// nothing; without showMessage the error box (util/error_box.h) shows the text.
struct BattleViewLinks
{
    // The soldier of the slot selected; -1: none.
    std::function<void(std::int32_t slot)> select;
    std::function<void()> resetPlayTime;
    std::function<void()> releaseTextures;
    std::function<void(const char* text)> showMessage;
};
// Installs the links; returns the previous ones.
BattleViewLinks SetBattleViewLinks(BattleViewLinks links);

// Plays every record of the battle's presentation list and empties it.
void PlayBattlePresentation();

// The sector outlines of `map` in `lines` (blue for the local side, red for its
// enemy), already in the pool's vertices; a second call before ClearSectorOutlines
// adds nothing. Null lines: nothing.
void ShowSectorOutlines(LineClass* lines, const SAI::COwnershipMap& map);
// Takes the shown outlines out of their pool (only while it is still the environment's).
void ClearSectorOutlines();
// The line ids the shown outlines hold (tests).
const std::vector<int>& SectorOutlineIds();
