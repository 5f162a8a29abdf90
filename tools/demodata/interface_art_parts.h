#pragma once
// The pictures of the demo data's interface, one function each, drawn in the
// shared style (interface_art_style.h) at the size the screens show them.

#include <string_view>

#include "demodata/interface_art_style.h"

namespace demodata::style
{

// Whole screens (1024 x 768).
void MainMenuBackground(Canvas& c);
void ScenarioSelectionBackground(Canvas& c);
void OptionsBackground(Canvas& c);
void MultiplayerBackground(Canvas& c);
void HostLobbyBackground(Canvas& c);
void JoinLobbyBackground(Canvas& c);
void BasicTrainingBackground(Canvas& c);
void TaskForceBackground(Canvas& c);
void DebriefingBackground(Canvas& c);
void SoldierRecordsBackground(Canvas& c);
void EditorBackground(Canvas& c);
void LogoPicture(Canvas& c, std::string_view big, std::string_view small);

// Panels and pop-ups.
void MapPanelPicture(Canvas& c);
void MessageWindow(Canvas& c, bool cancel);
void SaveWindow(Canvas& c);
void BriefingPopupPicture(Canvas& c);
void BattleBriefingPicture(Canvas& c);
void SurrenderBoxPicture(Canvas& c);
void OrdersBox(Canvas& c, bool deploy);
void HudBand(Canvas& c);

// Parts of the scenario selection shared by the background and its gadgets.
// The game-kind plate with kind 0 battle, 1 operation or 2 campaign lit.
void GameKindPlate(Canvas& c, const Rect& r, int lit);
// A round dial showing a big number and a word below it.
void DialFace(Canvas& c, const Rect& r, std::string_view number, std::string_view word);
// A switch plate of two words, the one given lit.
void TwoWaySwitch(Canvas& c, const Rect& r, std::string_view left, std::string_view right, int lit);
// The realism gauge: the needle at `percent`.
void RealismGauge(Canvas& c, int percent);
// The same drawn into r of a larger picture.
void RealismGauge(Canvas& c, int percent, const Rect& r);
// A plaque with chevrons (0 to 3) and a word.
void RankPlaque(Canvas& c, std::string_view word, int chevrons, bool german);
// The speed gauge: 0 slow, 1 normal, 2 fast.
void SpeedGauge(Canvas& c, int speed);
// The side plate: 0 Allied, 1 Axis, on black for the colour key.
void SidePlate(Canvas& c, int side);
// The host or join switch: 0 host, 1 join.
void HostJoinSwitch(Canvas& c, int join);

// Small pictures.
void NationBadge(Canvas& c, bool german);
void UnitBadge(Canvas& c, int index);
void MedalPicture(Canvas& c, int side, int i, bool large);
void RankPicture(Canvas& c, int army, int rank);
// A hand-held weapon by its picture number, or (`gun` 1) a tank's gun in its mantlet or (`gun` 2) a
// towed gun on its carriage.
void WeaponPicture(Canvas& c, int weaponClass, std::string_view name, int gun = 0);
void GroupIcon(Canvas& c, int side, int icon, int state, std::string_view kind);
void Thumbnail(Canvas& c, int side, std::string_view name, std::string_view kind);
void ResultPlate(Canvas& c, int side, int level);
void HudButton(Canvas& c, std::string_view words, Rgb lamp);
void OrderIcon(Canvas& c, int order);
void StatusLight(Canvas& c, Rgb colour);
void MoraleBar(Canvas& c, Rgb colour, int level);
void HealthMark(Canvas& c, Rgb colour);
void GrenadeIcon(Canvas& c, bool german, bool smoke);
void PanzerfaustIcon(Canvas& c);
void AmmoTag(Canvas& c, std::string_view letters);
void Dot(Canvas& c, Rgb colour);
void SelectionFrame(Canvas& c);
void CameraArrow(Canvas& c);
void VictoryMarker(Canvas& c, Rgb colour, bool major);
void VictoryTool(Canvas& c, Rgb colour);

}  // namespace demodata::style
