#pragma once
// Connects the road of one battle: the scenario selection's way into the
// task-force screen, the task-force screen's battle build and console lines,
// the battle screen's pop-ups and its way out to the debriefing, and the
// turn engine's calls into these screens. Call after WireBattleScreen;
// UnwireBattleFlow before shut-down.

void WireBattleFlow();
void UnwireBattleFlow();
