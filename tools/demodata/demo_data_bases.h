#pragma once
// The demo data set's "Data/Base" files: the eight keyed tables, the element
// table, the animation data base, the name files, the mini data file and the
// victory texts, and a manifest of the rows and keys other modules rely on.
// Same bytes on every run: nothing depends on time, random state or locale.

#include <filesystem>
#include <string>

// Writes under root/Data/Base (created when missing). False on any write error.
bool WriteDemoDataBases(const std::filesystem::path& root);

// The manifest lines of the data bases: the special rows and keys they honour.
std::string DemoDataBasesManifest();

// How a weapon's picture number is drawn: a hand-held weapon, a tank's gun or a towed gun.
enum class DemoWeaponLook
{
    SmallArms,
    TankGun,
    TowedGun,
};
DemoWeaponLook DemoWeaponLookOf(int picture);
