#include "demodata/demo_data_bases.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// One row of `columns` tab-separated fields; every field not given is "0", so
// no field is ever empty (an empty field would shift the later columns).
class Row
{
public:
    explicit Row(int columns) : fields_(static_cast<std::size_t>(columns), "0") {}
    Row& Set(int column, const std::string& value)
    {
        fields_.at(static_cast<std::size_t>(column)) = value.empty() ? "-" : value;
        return *this;
    }
    Row& Set(int column, long long value) { return Set(column, std::to_string(value)); }
    Row& Set(int column, int value) { return Set(column, std::to_string(value)); }
    // Consecutive integer columns from `first`.
    Row& Fill(int first, const std::vector<int>& values)
    {
        for (std::size_t i = 0; i < values.size(); ++i) Set(first + static_cast<int>(i), values[i]);
        return *this;
    }
    std::string Line() const
    {
        std::string s;
        for (std::size_t i = 0; i < fields_.size(); ++i)
        {
            if (i) s += '\t';
            s += fields_[i];
        }
        return s + "\n";
    }

private:
    std::vector<std::string> fields_;
};

bool WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return static_cast<bool>(out);
}

std::string KeyedFile(const std::string& title, int columns, const std::vector<Row>& rows)
{
    // Line 1 title, line 2 version 0, line 3 headings, then the rows.
    std::string s = title + "\n0\tversion\n";
    for (int c = 0; c < columns; ++c) s += (c ? "\tC" : "C") + std::to_string(c);
    s += "\n";
    for (const Row& r : rows) s += r.Line();
    return s;
}

// --- weapons: 146 columns ---
// Picture numbers of the guns; every other weapon is carried by a man.
constexpr int kShermanGunPicture = 7, kUsAntiTankGunPicture = 8, kPak40Picture = 14, kPanzerGunPicture = 18;
constexpr int kWeaponColumns = 146;

// Penetration at short range, falling by a twentieth of it per 100 units. Small arms get 4, below
// half of any tank armour, so a rifle never gets through; guns get 100.
constexpr int kSmallArmsPenetration = 4, kGunPenetration = 100, kShellPenetration = 20;

Row Weapon(const std::string& name, int animId, int key, int animClass, int picture, int magazine,
           int maxRange, int explosion, int blast, int penetration = kSmallArmsPenetration)
{
    Row r(kWeaponColumns);
    r.Set(0, name).Set(1, animId).Set(2, key).Set(3, animClass).Set(4, picture);
    r.Set(5, 1).Set(9, 1).Set(8, 2);                        // kind, fire sound, impact sound
    r.Set(15, magazine).Set(16, 1).Set(26, maxRange / 10);  // magazine, rounds per shot, range score
    for (int t = 0; t < 5; ++t)
    {
        r.Set(34 + t, explosion);           // explosion size by ammunition type
        r.Set(39 + t, blast);               // blast strength
        r.Set(44 + t, blast > 0 ? 5 : 0);   // blast radius
        r.Set(49 + t, maxRange);            // max range
        r.Set(121 + t, blast > 0 ? 3 : 0);  // shell radius
    }
    for (int band = 0; band < 20; ++band)
    {
        const int pen = std::max(0, penetration - band * penetration / 20);
        r.Set(59 + band, pen).Set(79 + band, pen).Set(99 + band, pen);
    }
    return r;
}

// Blast penetration of a shell by distance band (Chebyshev distance from the burst, the bands
// reaching a quarter, half, three quarters and all of the shell radius): what gets through a man's
// body armour and the cover he lies in. Every band of every load that bursts is filled, so a burst
// hurts whoever stands in its radius; smoke (type 3) hurts no one.
using BlastBands = std::array<int, 4>;
constexpr BlastBands kGrenadeBlast{40, 24, 14, 8}, kShellBlast{60, 30, 15, 8}, kSupportBlast{50, 25, 12, 6};
// The armour-piercing shot's small bursting charge.
constexpr BlastBands kArmourPiercingBlast{20, 10, 5, 3};

Row& SetBlast(Row& r, int type, const BlastBands& bands)
{
    for (int band = 0; band < 4; ++band) r.Set(126 + 5 * band + type, bands[static_cast<std::size_t>(band)]);
    return r;
}

// Every load but smoke bursts with the same bands.
Row Bursting(Row r, const BlastBands& bands)
{
    for (int t = 0; t < 5; ++t)
        if (t != 3) SetBlast(r, t, bands);
    return r;
}

// A gun's two loads: armour-piercing as type 0, the load it opens with, and high explosive as type 1
// (the same figures the single load had before, so its fire on infantry is unchanged). The armour-
// piercing shot carries a small bursting charge: its shell radius keeps it from being chosen
// against men while the high explosive is at hand.
Row Gun(const std::string& name, int key, int picture, int maxRange, int apPenetration, int explosion,
        int blast)
{
    Row r = Weapon(name, -1, key, 0, picture, 1, maxRange, explosion, blast, kGunPenetration);
    r.Set(7, 1);  // flags: the crew weighs the loads against men by penetration and accuracy
    r.Set(34, 2).Set(39, blast / 5).Set(44, 2).Set(121, 1);
    for (int band = 0; band < 20; ++band)
        r.Set(59 + band, std::max(0, apPenetration - band * apPenetration / 20));
    r = Bursting(r, kShellBlast);
    return SetBlast(r, 0, kArmourPiercingBlast);
}

// A hand grenade: rated against men by its blast (flags bit 0), so a man ordered to attack
// throws it at a group within its reach rather than fire his rifle. It bursts over 6 units
// (a smoke grenade's cloud still starts from a shell of 3).
Row Grenade(const std::string& name, int animId, int key, int picture)
{
    Row r = Bursting(Weapon(name, animId, key, 0, picture, 1, 30, 3, 120), kGrenadeBlast);
    r.Set(7, 1);
    for (int t = 0; t < 5; ++t)
        if (t != 3) r.Set(121 + t, 6);  // shell radius
    return r;
}

Row SupportWeapon(const std::string& name, int key, int animId)
{
    return Bursting(Weapon(name, animId, key, 0, 90, 1, 2000, 8, 300, kShellPenetration), kSupportBlast)
        .Set(14, 1);  // indirect fire
}

std::vector<Row> UsWeapons()
{
    return {
        // Rows 0, 1 and 4 are fixed: close combat, grenade, the shell of an exploding vehicle.
        Weapon("Close combat", 1001, 1000, 0, 1, 1, 2, 0, 0), Grenade("Hand grenade", 1001, 1001, 2),
        Weapon("M1 rifle", 1001, 1002, 0, 3, 8, 600, 0, 0),
        // The submachine gunner carries his gun in his own model (animation id 1003).
        Weapon("Thompson SMG", 1003, 1003, 1, 4, 30, 200, 0, 0),
        Bursting(Weapon("Vehicle explosion", 1001, 1005, 0, 5, 1, 1, 6, 400, kShellPenetration), kShellBlast),
        // The tank gun's flash kind stays at 20 or below: its shot is spent when launched.
        // The machine gunner carries his gun in his own model (animation id 1002).
        Weapon("M1919 MG", 1002, 1006, 0, 6, 100, 900, 0, 0).Set(12, 45).Set(54, 8),  // traverse, flash
        Gun("75 mm M3 tank gun", 1050, kShermanGunPicture, 1500, 100, 5, 250).Set(12, 10).Set(54, 20),
        Gun("57 mm M1 AT gun", 1051, kUsAntiTankGunPicture, 1400, 110, 4, 200).Set(12, 30),
        SupportWeapon("Air strike heavy", 1004, 1001), SupportWeapon("Air strike light", 1038, 1001),
        SupportWeapon("Air strike rockets", 1039, 1001), SupportWeapon("Artillery 75", 1040, 1001),
        SupportWeapon("Artillery 105", 1041, 1001), SupportWeapon("Artillery 155", 1042, 1001),
        SupportWeapon("Mortar battery", 1043, 1001), SupportWeapon("Naval guns", 1044, 1001),
        Weapon("Duplicate rifle", 1001, 1002, 0, 3, 8, 600, 0, 0),  // dropped by the merge
    };
}

std::vector<Row> GeWeapons()
{
    return {
        Weapon("Nahkampf", 12001, 12000, 0, 11, 1, 2, 0, 0), Grenade("Stielhandgranate", 12001, 12001, 12),
        Weapon("Karabiner 98k", 12001, 12002, 0, 13, 5, 600, 0, 0),
        Gun("7.5 cm Pak 40", 12050, kPak40Picture, 1500, 125, 5, 250).Set(12, 30),
        // The machine gun and the machine pistol have models of their own (12002, 12003); the
        // machine pistol is held as the submachine-gun class.
        Weapon("MG 42", 12002, 12003, 0, 15, 50, 1000, 0, 0).Set(12, 45).Set(54, 8),
        Weapon("MP 40", 12003, 12004, 1, 16, 32, 200, 0, 0),
        // The Panzer IV's own weapons: its long 7.5 cm and the MG 34 in the hull and beside the gun.
        Weapon("MG 34", -1, 12005, 0, 17, 50, 1000, 0, 0).Set(12, 45).Set(54, 8),
        Gun("7.5 cm KwK 40", 12051, kPanzerGunPicture, 1500, 120, 5, 250).Set(12, 10).Set(54, 20),
        SupportWeapon("Luftangriff leicht", 12065, 12001), SupportWeapon("Luftangriff Raketen", 12066, 12001),
        SupportWeapon("Artillerie 75", 12075, 12001), SupportWeapon("Artillerie 105", 12076, 12001),
        SupportWeapon("Artillerie 150", 12077, 12001), SupportWeapon("Werferbatterie", 12078, 12001),
        SupportWeapon("Schiffsartillerie", 12079, 12001),
        Weapon("Key taken by US", 12001, 1003, 0, 4, 30, 200, 0, 0),  // a US key: dropped
    };
}

// --- units: 49 columns ---
// A man's attributes (facts words 8-14) grow by 20 a rank when he joins; `seasoning` is what he has
// beyond that, so a private in a veteran squad is not a green recruit. `steadiness` adds to his
// morale alone: a private does not lift himself as a corporal would.
struct Seasoning
{
    int attributes = 0, steadiness = 0;
};

Row Unit(const std::string& name, int type, int key, int weapon0, int mags0, int weapon1, int grenadeKey,
         int rank, Seasoning seasoning, int mags1 = 2)
{
    Row r(49);
    r.Set(0, name).Set(1, type).Set(2, key).Set(3, 10).Set(4, 5).Set(5, 5);
    r.Set(10, weapon0).Set(11, mags0);
    r.Set(16, weapon1).Set(17, weapon1 ? mags1 : 0);
    r.Set(28, grenadeKey).Fill(29, {0, grenadeKey ? 2 : 0, 0, grenadeKey ? 1 : 0, 0});
    const int a = seasoning.attributes;
    r.Set(34, rank).Set(35, 500 + a).Set(36, 500 + a + seasoning.steadiness).Set(37, 100 + a);
    r.Set(38, 450 + a)
        .Set(39, 450 + a)
        .Set(40, 1 + a)
        .Set(41, 2 + a)
        .Set(42, 0)
        .Set(43, key >= 12000 ? 1 : 0);
    r.Fill(44, {400, 400, 400, 400, 400});
    return r;
}

// Seasoning by standing: a private and a corporal fight as the corporals and sergeants the squads
// were raised with; a leader has the steadiness a higher rank would have lent his men. A German
// rifleman stands a little steadier (his section is small and its leader's reach short) and has
// seen more of the war: each of his rounds waits for his aim, and his section holds its ground
// against the larger squads only when he aims a little quicker and surer.
constexpr Seasoning kPrivate{20, 60}, kSchuetze{60, 100}, kCorporal{20, 30}, kNco{20, 40};

// Ranks (0 private, 1 corporal, 2 sergeant, 3 staff sergeant; the German ranks alike): riflemen are
// privates, a machine gunner a corporal, a squad or a tank led by a sergeant.
std::vector<Row> UsUnits()
{
    return {
        // Unit row 0 (key 1000) is copied into every gun and vehicle soldier: a plain rifleman.
        // Loads as a man carried them: ten clips of eight, six belts of a hundred, six magazines of
        // thirty; a crewman two magazines for his submachine gun.
        Unit("Rifleman", 1000, 1000, 1002, 10, 0, 1001, 0, kPrivate),
        Unit("Machine gunner", 1000, 1001, 1006, 6, 0, 0, 1, kCorporal),
        // A crewman's seat is the row index of his slot 0 weapon: keys 1000, 1001
        // and 1002 are weapon rows 0, 1 and 2, so the three sit in seats 0, 1, 2.
        Unit("Tank commander", 1000, 1002, 1000, 1, 1003, 0, 3, kNco),
        Unit("Tank gunner", 1000, 1003, 1001, 1, 1003, 0, 1, kCorporal),
        Unit("Tank driver", 1000, 1004, 1002, 1, 1003, 0, 1, kCorporal),
        Unit("Squad leader", 1000, 1005, 1003, 6, 0, 1001, 3, kNco),
        // The anti-tank gun's crew in seats 0 and 1, as the tank crew.
        Unit("Gun commander", 1000, 1006, 1000, 1, 1003, 0, 2, kNco),
        Unit("Gun loader", 1000, 1007, 1001, 1, 1003, 0, 0, kPrivate),
        Unit("Duplicate rifleman", 1000, 1000, 1002, 8, 0, 0, 1, {}),  // dropped
    };
}

std::vector<Row> GeUnits()
{
    return {
        // Twelve clips of five for a rifleman, twelve belts of fifty for the MG 42, six magazines
        // of thirty-two for the machine pistol; a crewman eight clips for his carbine.
        Unit("Schuetze", 2000, 12000, 12002, 12, 0, 12001, 0, kSchuetze),
        Unit("Gruppenfuehrer", 2000, 12001, 12002, 12, 0, 12001, 2, kNco),
        // The gun crew in seats 0 and 1 (weapon rows 0 and 1), as the tank crew.
        Unit("Geschuetzfuehrer", 2000, 12002, 1000, 1, 12002, 0, 2, kNco, 8),
        Unit("Richtschuetze", 2000, 12003, 1001, 1, 12002, 0, 1, kCorporal, 8),
        Unit("Panzerkommandant", 2000, 12004, 1000, 1, 12002, 0, 3, kNco, 8),
        Unit("Panzerschuetze", 2000, 12005, 1001, 1, 12002, 0, 1, kCorporal, 8),
        Unit("MG-Schuetze", 2000, 12006, 12003, 12, 0, 0, 1, kCorporal),
        Unit("Feldwebel", 2000, 12007, 12004, 6, 0, 12001, 3, kNco),
        Unit("Key taken by US", 2000, 1001, 12002, 6, 0, 0, 1, {}),  // a US key: dropped
    };
}

// --- vehicles: 143 columns ---
// Weapon keys by mount: first (primary) and second (secondary) weapons of mounts 0 and 1; the
// main kind says which of the two mount 0 weapons is the main gun.
// Stocks are magazines: `shells` armour-piercing and high-explosive rounds for a gun (one a
// magazine), `mgBelts` belts for each machine gun.
struct Shells
{
    int armourPiercing = 0, highExplosive = 0;
};

Row Vehicle(const std::string& name, int type, int key, int animBase, int vehicleClass, int mount0,
            int mount1, int crew, Shells shells, int mgBelts, int second0 = -1, int second1 = -1,
            int mainKind = 0)
{
    Row r(143);
    r.Set(0, name).Set(1, type).Set(2, key).Set(3, animBase).Set(4, name + " hull").Set(5, "demo");
    r.Set(6, vehicleClass);
    // Reals: wheel turn factor, two factors, target speed, hull turn rate (degrees per second);
    // then the turret's traverse rate (degrees per second) and one more.
    r.Set(7, "1.0").Set(8, "1.0").Set(9, "2.0").Set(10, vehicleClass < 4 ? "5.0" : "0.5").Set(11, "30.0");
    r.Set(12, "20.0").Set(13, "0.5");
    r.Set(14, vehicleClass < 4 ? 1 : 0).Set(16, crew).Set(17, mainKind);
    r.Set(21, mount0).Set(22, mount1).Set(23, -1).Set(24, -1);
    r.Set(53, second0).Set(54, second1).Set(55, -1).Set(56, -1);
    // Stocks by ammunition type: guns type 0 armour-piercing and type 1 high explosive, machine
    // guns type 0.
    auto stocks = [&](int column, int weapon)
    {
        if (weapon == 1050 || weapon == 1051 || weapon == 12050 || weapon == 12051)
            r.Fill(column, {shells.armourPiercing, shells.highExplosive, 0, 0, 0});
        if (weapon == 1006 || weapon == 12005) r.Fill(column, {mgBelts, 0, 0, 0, 0});
    };
    stocks(33, mount0);
    stocks(38, mount1);
    stocks(65, second0);
    stocks(70, second1);
    // Armour, cols 85-100: every part at least 15, so small arms stop on it whatever the cover.
    r.Fill(85, {80, 50, 40, 20, 30, 60, 40, 30, 20, 50, 30, 25, 15, 0, 20, 15});
    r.Fill(101, {40, 20, 20, 10, 10, 30, 20, 20, 15, 15, 5, 50, 30, 20});  // hit weights, cols 101-114
    // No-effect chances of a stopped hit: a tank's crew sits behind its armour, so a round that
    // does not get through never hurts it; a gun's crew stands behind a shield and is hurt.
    const int noEffect = vehicleClass < 4 ? 100 : 10;
    r.Fill(115, {noEffect, noEffect, noEffect, noEffect, noEffect, noEffect});
    return r;
}

std::vector<Row> UsVehicles()
{
    // Animation bases are 1 mod 10: the block starts one below.
    // The main gun rides the turret (secondary mount 0) with a coaxial MG (secondary mount 1);
    // the hull MG is primary mount 0.
    // A Sherman stows 90 rounds for its 75 and 4,000 for its two machine guns.
    return {Vehicle("M4 Sherman", 1000, 1100, 9001, 0, 1006, -1, 3, {50, 40}, 20, 1050, 1006, 1),
            Vehicle("Duplicate tank", 1000, 1100, 9001, 0, 1006, -1, 3, {50, 40}, 20, 1050, 1006, 1),
            // The anti-tank gun: its own olive model and animation block; the shells at its side,
            // mostly armour-piercing.
            Vehicle("M1 57 mm gun", 1000, 1101, 9121, 4, 1051, -1, 2, {25, 15}, 0)};
}

std::vector<Row> GeVehicles()
{
    // The German tank has its own model and animation block, whose barrel tags name its own
    // weapons: the 7.5 cm KwK 40 and two MG 34.
    // A Panzer IV stows 80 rounds for its 7.5 cm and 3,000 for its machine guns (belts of fifty).
    return {Vehicle("Pak 40", 2000, 12100, 9041, 4, 12050, -1, 2, {25, 15}, 0),
            Vehicle("Panzer IV", 2000, 12101, 9081, 0, 12005, -1, 2, {45, 35}, 30, 12051, 12005, 1)};
}

// --- groups: 30 columns ---
// The HUD's group icons by number: each kind of group has its own.
enum GroupIcon : int
{
    kRifleIcon = 1,
    kSquadIcon = 2,
    kMachineGunIcon = 3,
    kTankIcon = 4,
    kAntiTankIcon = 5,
};

// `formation` is the second text: the unit the group belongs to. The class (0-3) sets the men's
// morale check: in classes 0 and 1 they test half their threshold, so a man shaken once does not
// steady; in class 2 he does with a leader near, in class 3 even alone. It also sets how close
// men are seen whatever their cover (a gun or vehicle, class 3, from farther than a squad, class
// 2, and a machine-gun team, class 1, from nearer) and whom they would rather fire at.
// The type code's class (code / 1000 - 1) picks a vehicle crew's spoken reports: 8-10 one set,
// 11-13 another, 14-16 a third, other classes none. Guns and tanks of both sides report by their
// kind; the infantry's codes name their nation and say nothing.
constexpr int kGunTypeCode = 9000;    // class 8
constexpr int kTankTypeCode = 12000;  // class 11

Row Group(const std::string& name, const std::string& formation, int type, int key, int points, int quality,
          int skin, int groupType, int vehicleKey, const std::vector<int>& members, const std::string& text,
          int icon, int groupClass)
{
    Row r(30);
    r.Set(0, name).Set(1, formation).Set(2, type).Set(3, key).Set(4, points).Set(5, quality).Set(6, skin);
    r.Set(7, icon).Set(9, groupClass).Set(10, groupType).Set(12, vehicleKey);
    for (std::size_t m = 0; m < members.size() && m < 12; ++m) r.Set(13 + static_cast<int>(m), members[m]);
    r.Set(29, text);
    return r;
}

std::vector<Row> UsGroups()
{
    return {
        Group("Rifle squad", "Rifle company", 1000, 1000, 60, 2, 1000, 0, 0,
              {1000, 1000, 1000, 1001, 100000 + 1000, 100000 + 1000, 100000 + 1000},
              "Six riflemen and a gunner", kRifleIcon, 2),
        Group("Tank section", "Tank battalion", kTankTypeCode, 1001, 200, 2, 1001, 8, 1100,
              {1002, 1003, 1004}, "One tank and its crew", kTankIcon, 3),
        Group("Duplicate squad", "Dropped", 1000, 1000, 60, 2, 1000, 0, 0, {1000}, "Dropped", kRifleIcon, 2),
        Group("Infantry squad", "Rifle platoon", 1000, 1002, 110, 2, 1000, 0, 0,
              {1005, 1000, 1000, 1000, 1000, 1001, 100000 + 1000, 100000 + 1000, 100000 + 1000, 100000 + 1000,
               100000 + 1000, 100000 + 1001},
              "A full squad of twelve: a sergeant with a submachine gun, nine riflemen and two machine "
              "gunners",
              kSquadIcon, 2),
        Group("MG team", "Weapons platoon", 1000, 1003, 70, 2, 1000, 0, 0, {1001, 1001, 1000, 1000},
              "Two machine guns and two riflemen to carry their ammunition", kMachineGunIcon, 1),
        Group("Anti-tank gun", "Anti-tank company", kGunTypeCode, 1004, 110, 2, 1000, 10, 1101, {1006, 1007},
              "A towed 57 mm anti-tank gun and its crew", kAntiTankIcon, 3),
    };
}

std::vector<Row> GeGroups()
{
    return {
        Group("Schuetzengruppe", "Schuetzenkompanie", 12000, 12000, 60, 2, 12000, 0, 0,
              {12001, 12000, 12000, 12000, 100000 + 12000, 100000 + 12000},
              "A section leader and five riflemen", kRifleIcon, 2),
        Group("Pak section", "Panzerjaegerkompanie", kGunTypeCode, 12001, 120, 2, 12001, 10, 12100,
              {12002, 12003}, "One gun and its crew", kAntiTankIcon, 3),
        Group("Panzer section", "Panzerabteilung", kTankTypeCode, 12002, 200, 2, 12001, 8, 12101,
              {12004, 12005}, "One tank and its crew", kTankIcon, 3),
        Group("Grenadiergruppe", "Grenadierkompanie", 12000, 12003, 110, 2, 12000, 0, 0,
              {12007, 12000, 12000, 12000, 12000, 12006, 100000 + 12000, 100000 + 12000, 100000 + 12000,
               100000 + 12000, 100000 + 12000, 100000 + 12006},
              "A full squad of twelve: an NCO with a machine pistol, nine riflemen and two MG 42 gunners",
              kSquadIcon, 2),
        Group("MG-Trupp", "Maschinengewehrkompanie", 12000, 12004, 70, 2, 12000, 0, 0,
              {12006, 12006, 12000, 12000}, "Two MG 42 machine guns and two riflemen", kMachineGunIcon, 1),
    };
}

// --- elements: 52 columns, 128 rows ---
Row Element(const std::string& name, int height, int infantryMove, int vehicleMove, int protection,
            const std::vector<int>& concealment = {0, 5, 10, 15},
            const std::vector<int>& sightCost = {1, 1, 0, 0})
{
    Row r(52);
    r.Set(0, name).Set(2, height);
    r.Fill(3, {protection, protection, protection + 5, protection + 10});
    r.Fill(7, concealment);  // by stance
    r.Fill(11, sightCost);   // by the sight line's height band
    r.Fill(20, {infantryMove, infantryMove, infantryMove});
    r.Fill(23, {vehicleMove, vehicleMove, vehicleMove, vehicleMove, vehicleMove});
    return r;
}

std::string ElementsFile()
{
    std::string s = "0\nDemo terrain elements\nSecond heading line\nThird heading line\n";
    for (int i = 0; i < 128; ++i)
    {
        Row r = Element("Open ground", 0, 90, 90, 0);
        if (i == 1) r = Element("Road", 0, 99, 99, 0);
        if (i == 2) r = Element("Low wall", 8, 50, 0, 40).Set(30, 1);            // flag bit 2
        if (i == 3) r = Element("Building floor", 0, 80, 0, 30).Set(31, 1);      // flag bit 3
        if (i == 4) r = Element("Woods", 40, 70, 30, 20).Set(19, 1).Set(45, 1);  // screen; flammable
        // Hedges hide and slow; wheat hides a man lying in it; an orchard shades a little.
        if (i == 5)
            r = Element("Hedge", 22, 45, 25, 25, {30, 30, 35, 40}, {25, 25, 20, 10}).Set(19, 1).Set(45, 1);
        if (i == 6) r = Element("Wheat field", 8, 85, 75, 0, {40, 30, 10, 5}, {3, 2, 0, 0}).Set(45, 1);
        if (i == 7) r = Element("Orchard", 35, 90, 70, 5, {10, 10, 15, 20}, {4, 4, 2, 1});
        if (i == 55) r = Element("Rubble", 4, 50, 30, 30);
        s += r.Line();
    }
    return s;
}

// --- animation data base ---
std::string AnimationLine(int n, int eventFrame, float distance, int loop, int follow, int frames, int model,
                          int startMode, int chain, int value = 0)
{
    char real[32];
    std::snprintf(real, sizeof real, "%.2f", static_cast<double>(distance));
    return std::to_string(n) + "\t" + std::to_string(eventFrame) + "\t" + std::to_string(value) + "\t" +
           real + "\t" + std::to_string(loop) + "\t" + std::to_string(follow) + "\t" +
           std::to_string(frames) + "\t" + std::to_string(model) + "\t" + std::to_string(startMode) + "\t" +
           std::to_string(chain) + "\n";
}

std::string InfantryBlock(int base)
{
    std::string s;
    for (int i = 0; i < 500; ++i)
    {
        const int n = base + i;
        int loop = 1, follow = -1, eventFrame = 0, frames = 12, model = 0, flash = 0;
        float distance = 0.0f;
        switch (i)
        {
            case 2:
            case 19:
            case 25:
            case 138:
            case 139:
            case 140:
            case 141:
                distance = 1.5f;
                break;  // walk
            case 15:
            case 142:
            case 143:
                distance = 0.6f;
                break;  // crawl
            case 3:
            case 20:
            case 26:
                loop = 0;
                follow = 1;
                break;  // walk ends: back to standing
            case 10:
            case 28:
            case 44:
                loop = 0;
                follow = i;
                eventFrame = 4;
                frames = 8;
                model = 1;
                flash = 3;
                break;  // fire: the flash shows on frame counts 4-6
            case 12:
            case 13:
            case 35:
            case 39:
            case 46:
                loop = 0;
                frames = 20;
                break;  // deaths
            case 6:
            case 33:
            case 47:
            case 9:
            case 16:
            case 27:
            case 43:
            case 53:
            case 54:
            case 56:
            case 57:
            case 58:
            case 59:
                // A reload, a raise into the aim, a vault or a climb into or out of a trench plays
                // once: its end hands the man on to his next action.
                loop = 0;
                break;
            case 8:
            case 32:
            case 48:
            case 121:
            case 122:
            case 123:
            case 36:
            case 37:
            case 38:
            case 66:
                // A throw or a close-combat blow plays once: its end throws or strikes, and the
                // next one starts it again.
                loop = 0;
                follow = i;
                break;
            default:
                // A wound plays once: its end gives the man back to his queue (a looping one
                // would hold him in it, and in whatever action he was hit in, for good).
                if (i >= 67 && i <= 96) loop = 0;
                break;
        }
        s += AnimationLine(n, eventFrame, distance, loop, follow, frames, model, 1, -1, flash);
    }
    return s;
}

// Rows 28 and 29 of a block are the damaged and knocked-out looks (-1: the block's model).
std::string VehicleBlock(int first, int model, int damagedModel = -1, int wreckModel = -1)
{
    std::string s;
    for (int i = 0; i <= 30; ++i)
    {
        const bool fire = i == 10;
        // The death (12) and the knocked-out pose (29) play once: their ends finish the unit.
        const bool once = fire || i == 12 || i == 29;
        int rowModel = model;
        if (i == 28 && damagedModel > 1000) rowModel = damagedModel;
        if (i == 29 && wreckModel > 1000) rowModel = wreckModel;
        // The model word names the block's model file (a number above 1000).
        s += AnimationLine(first + i, fire ? 2 : 0, i == 2 ? 2.0f : 0.0f, once ? 0 : 1, fire ? 8001 : -1, 10,
                           rowModel, 1, -1);
    }
    return s;
}

std::string AnimationFile()
{
    std::string s = "Number\tEvent\tValue\tDistance\tLoop\tFollow\tFrames\tModel\tStart\tChain\n";
    s += "Rifle block\n" + InfantryBlock(0);
    s += "Submachine gun block\n" + InfantryBlock(500);
    s += "Demo tank block\n" + VehicleBlock(9000, 8001, 8002, 8003);
    s += "Demo gun block\n" + VehicleBlock(9040, 9001);
    s += "Panzer block\n" + VehicleBlock(9080, 8011, 8012, 8013);
    s += "Anti-tank gun block\n" + VehicleBlock(9120, 9011);
    return s;
}

// Soldier names of the period, written for this data set. The picker hands a position out once a
// run per side before it lets one come back, and it keeps track of the first 999 positions only:
// the lists fill nearly all of them. No last name comes twice, so two men of one squad never share
// one: the written last names once, then names made the way such names grew, from a place or a
// trade and an ending.
const std::vector<const char*> kUsFirstNames = {
    "James",   "John",     "Robert",   "William", "Charles", "George",   "Joseph",  "Richard", "Edward",
    "Donald",  "Thomas",   "Frank",    "Harold",  "Paul",    "Raymond",  "Walter",  "Jack",    "Henry",
    "Kenneth", "Arthur",   "Albert",   "Ralph",   "Eugene",  "Howard",   "Carl",    "Harry",   "Fred",
    "Louis",   "Clarence", "Earl",     "Roy",     "Herbert", "Lawrence", "Francis", "Stanley", "Leonard",
    "Anthony", "Alfred",   "Norman",   "Russell", "Bernard", "Melvin",   "Leroy",   "Vernon",  "Lloyd",
    "Wayne",   "Floyd",    "Clifford", "Chester", "Lester",  "Marvin",   "Gordon",  "Elmer",   "Willard",
    "Dale",    "Warren",   "Glenn",    "Wilbur",  "Homer",   "Leon"};
const std::vector<const char*> kUsLastNames = {
    "Abernathy",  "Adams",     "Allen",      "Anderson",  "Armstrong", "Atkins",     "Bailey",   "Baker",
    "Barnes",     "Bartlett",  "Beckett",    "Bell",      "Bennett",   "Birchfield", "Black",    "Boyd",
    "Bradley",    "Brennan",   "Brooks",     "Brown",     "Bryant",    "Burke",      "Burns",    "Butler",
    "Calloway",   "Campbell",  "Carlson",    "Carroll",   "Carter",    "Chandler",   "Clark",    "Cole",
    "Coleman",    "Collins",   "Connelly",   "Cook",      "Cooper",    "Costa",      "Cox",      "Crawford",
    "Cunningham", "Daniels",   "Davis",      "Dawson",    "Dixon",     "Dombrowski", "Donovan",  "Doyle",
    "Duffy",      "Dunmore",   "Dunn",       "Edwards",   "Ellery",    "Ellis",      "Evans",    "Fairbanks",
    "Ferguson",   "Fisher",    "Fitzgerald", "Fleming",   "Ford",      "Foster",     "Fowler",   "Gallagher",
    "Galloway",   "Gardner",   "Gibson",     "Gordon",    "Graham",    "Grant",      "Gray",     "Green",
    "Griffin",    "Hale",      "Hamilton",   "Hansen",    "Harper",    "Harris",     "Harrison", "Hawkins",
    "Hayes",      "Henderson", "Hicks",      "Hill",      "Hollister", "Holmes",     "Howard",   "Hudson",
    "Hughes",     "Hunt",      "Hunter",     "Ingram",    "Jablonski", "Jackson",    "Jenkins",  "Jensen",
    "Jessup",     "Johnson",   "Jones",      "Jordan",    "Kaminski",  "Keller",     "Kelly",    "Kendrick",
    "Kennedy",    "King",      "Knight",     "Kowalski",  "Larson",    "Lattimer",   "Lawson",   "Lewis",
    "Lindgren",   "Lombardi",  "Long",       "Lynch",     "Marshall",  "Martin",     "Mason",    "McCarthy",
    "McDonald",   "Meyers",    "Miller",     "Mills",     "Mitchell",  "Moore",      "Morgan",   "Morris",
    "Murphy",     "Murray",    "Nelson",     "Nielsen",   "Norcross",  "Novak",      "Oakhurst", "Olson",
    "Owens",      "Palmer",    "Parker",     "Patterson", "Pendleton", "Perkins",    "Perry",    "Peterson",
    "Phillips",   "Pierce",    "Porter",     "Powell",    "Price",     "Quarles",    "Quinn",    "Reed",
    "Reynolds",   "Rice",      "Richardson", "Roberts",   "Robinson",  "Rogers",     "Romano",   "Ross",
    "Russell",    "Russo",     "Rutledge",   "Sanders",   "Schultz",   "Scott",      "Shaw",     "Simmons",
    "Slater",     "Smith",     "Sorensen",   "Spencer",   "Stanhope",  "Stephens",   "Stevens",  "Stewart",
    "Stone",      "Sullivan",  "Swanson",    "Taylor",    "Thackery",  "Thomas",     "Thompson", "Tucker",
    "Turner",     "Vaughn",    "Wagner",     "Walker",    "Wallace",   "Walsh",      "Ward",     "Warren",
    "Watson",     "Webb",      "Wells",      "West",      "Wheeler",   "White",      "Whitaker", "Williams",
    "Wilson",     "Wood",      "Wright",     "Young",     "Zielinski", "Abbott",     "Aldridge", "Ames",
    "Ashford",    "Austin",    "Barker",     "Barlow",    "Barrett",   "Baxter",     "Beal",     "Benson",
    "Bishop",     "Blair",     "Bolton",     "Bowen",     "Boyle",     "Brady",      "Briggs",   "Burton",
    "Byrne",      "Cain",      "Caldwell",   "Cannon",    "Carver",    "Case",       "Chambers", "Chapman",
    "Cochran",    "Conway",    "Crane",      "Crosby",    "Curtis",    "Dalton",     "Daly",     "Dean",
    "Decker",     "Delaney",   "Dodson",     "Drake",     "Duncan",    "Eaton",      "Elliott",  "Emerson",
    "Farley",     "Farrell",   "Finch",      "Fletcher",  "Flynn",     "Frazier",    "Fuller",   "Garrett",
    "Gates",      "Gilbert",   "Goodwin",    "Grady",     "Graves",    "Hagan",      "Hammond",  "Hardy",
    "Harmon",     "Hart",      "Hawley",     "Healy",     "Hobbs",     "Holt",       "Hooper",   "Hopkins",
    "Horton",     "Houston",   "Ingalls",    "Irwin",     "Kane",      "Keating",    "Kerr",     "Kirby",
    "Lambert",    "Lane",      "Lowe",       "Lucas",     "Madden",    "Malone",     "Mann",     "Manning",
    "Maxwell",    "McBride",   "McCoy",      "McGee",     "Mercer",    "Monroe",     "Morrow",   "Nash",
    "Newman",     "Nolan",     "Norris",     "Oliver",    "Osborne",   "Page",       "Parsons",  "Payne",
    "Pratt",      "Quigley",   "Ramsey",     "Randall",   "Reese",     "Riley",      "Rowe",     "Sawyer",
    "Sharp",      "Shelton",   "Sherman",    "Snyder",    "Stokes",    "Sutton",     "Tanner",   "Tate",
    "Terry",      "Tilden",    "Vance",      "Wade",      "Walton",    "Weaver",     "Whitney",  "Wilkins",
    "Yates"};
const std::vector<const char*> kGeFirstNames = {
    "Hans",      "Karl",      "Heinz",    "Werner",  "Walter",   "Helmut", "Friedrich", "Wilhelm", "Kurt",
    "Gerhard",   "Guenter",   "Herbert",  "Ernst",   "Otto",     "Paul",   "Rudolf",    "Josef",   "Franz",
    "Erich",     "Horst",     "Willi",    "Fritz",   "Hermann",  "Alfred", "Heinrich",  "Georg",   "Johann",
    "Richard",   "Max",       "Bruno",    "Rolf",    "Dieter",   "Klaus",  "Erwin",     "Gustav",  "Ludwig",
    "Albert",    "August",    "Emil",     "Oskar",   "Alois",    "Anton",  "Hugo",      "Konrad",  "Bernhard",
    "Siegfried", "Gottfried", "Reinhold", "Manfred", "Wolfgang", "Egon",   "Arno",      "Edmund",  "Harald",
    "Lothar",    "Eberhard",  "Gerd",     "Joachim", "Martin",   "Peter"};
const std::vector<const char*> kGeLastNames = {
    "Adler",       "Ahrens",    "Albrecht",    "Arnold",    "Baer",       "Bauer",      "Baumann",
    "Beck",        "Becker",    "Berg",        "Berger",    "Bergmann",   "Boehm",      "Brandauer",
    "Brandt",      "Braun",     "Brenner",     "Busch",     "Christmann", "Dietrich",   "Dorfner",
    "Dreyer",      "Eckhardt",  "Eder",        "Engel",     "Ernst",      "Falkenrath", "Fischer",
    "Forster",     "Frank",     "Franke",      "Friedrich", "Fuchs",      "Gerber",     "Graf",
    "Grabowski",   "Gross",     "Guenther",    "Haas",      "Hahn",       "Haller",     "Hartmann",
    "Hauser",      "Heinrich",  "Hellwig",     "Herrmann",  "Hesse",      "Hirsch",     "Hoffmann",
    "Hofmann",     "Horn",      "Huber",       "Irmscher",  "Jaeger",     "Jung",       "Jungbluth",
    "Kaiser",      "Keller",    "Kellermann",  "Kessler",   "Klein",      "Koch",       "Koehler",
    "Koenig",      "Kolb",      "Kraemer",     "Kraus",     "Krause",     "Krueger",    "Kuhn",
    "Kuntz",       "Lang",      "Lange",       "Lehmann",   "Lindemann",  "Lindner",    "Lorenz",
    "Ludwig",      "Lutz",      "Maier",       "Marx",      "Mayer",      "Meier",      "Meyer",
    "Moeller",     "Muehlbach", "Mueller",     "Neumann",   "Noack",      "Nordhoff",   "Oberlin",
    "Otto",        "Pape",      "Peters",      "Pfeiffer",  "Pohl",       "Probst",     "Quandt",
    "Rauch",       "Reinhold",  "Reuter",      "Richter",   "Rieger",     "Ritter",     "Roth",
    "Sander",      "Sattler",   "Sauer",       "Schaefer",  "Schmid",     "Schmidt",    "Schmitt",
    "Schmitz",     "Schneider", "Scholz",      "Schreiber", "Schroeder",  "Schubert",   "Schulte",
    "Schulz",      "Schulze",   "Schumacher",  "Schuster",  "Schwarz",    "Seidel",     "Simon",
    "Sommer",      "Stein",     "Stoltenberg", "Stumpf",    "Thalmann",   "Thiel",      "Ulrich",
    "Urban",       "Vetter",    "Vogel",       "Vogt",      "Voigt",      "Wagner",     "Walter",
    "Weber",       "Weiss",     "Wendt",       "Wenzel",    "Werner",     "Wiegand",    "Winkler",
    "Winter",      "Wirth",     "Wolf",        "Wolff",     "Zander",     "Zeller",     "Ziegler",
    "Zimmermann",  "Abel",      "Bachmann",    "Bender",    "Blum",       "Bock",       "Brinkmann",
    "Dahl",        "Decker",    "Dressler",    "Ebert",     "Fink",       "Geiger",     "Goetz",
    "Hagen",       "Hecht",     "Heller",      "Henning",   "Jansen",     "Kamp",       "Kiefer",
    "Kirchner",    "Kluge",     "Knapp",       "Kopp",      "Kurz",       "Lenz",       "Martens",
    "Mertens",     "Nagel",     "Neubauer",    "Oswald",    "Paulsen",    "Reichert",   "Riedel",
    "Rohde",       "Sachs",     "Seifert",     "Stark",     "Steiner",    "Strauss",    "Tews",
    "Unger",       "Voss",      "Wagenknecht", "Wolter",    "Achenbach",  "Altmann",    "Bader",
    "Barth",       "Bauch",     "Beyer",       "Binder",    "Blank",      "Bohn",       "Brand",
    "Buchholz",    "Burger",    "Diehl",       "Dorn",      "Drescher",   "Eberhardt",  "Eggert",
    "Ehlers",      "Eichler",   "Fiedler",     "Franz",     "Freitag",    "Frey",       "Fritsch",
    "Gebhardt",    "Geisler",   "Gerlach",     "Glaser",    "Goebel",     "Gottschalk", "Grimm",
    "Haase",       "Hack",      "Hamann",      "Harms",     "Hein",       "Heinze",     "Helbig",
    "Hempel",      "Henkel",    "Herzog",      "Hinz",      "Hoppe",      "Jacobi",     "Jahn",
    "Janke",       "Kappel",    "Karl",        "Keil",      "Kern",       "Klose",      "Knoll",
    "Koester",     "Kramer",    "Kunze",       "Lauer",     "Lemke",      "Lindau",     "Loeffler",
    "Lohmann",     "Mack",      "Mann",        "Matthes",   "Menzel",     "Metz",       "Michel",
    "Moser",       "Muench",    "Naumann",     "Nowak",     "Opitz",      "Pietsch",    "Preuss",
    "Rausch",      "Rehm",      "Reimann",     "Renner",    "Riese",      "Rudolph",    "Runge",
    "Schade",      "Scheller",  "Schiller",    "Schlegel",  "Schott",     "Schramm",    "Schuler",
    "Seeger",      "Siebert",   "Sievers",     "Spiegel",   "Sprenger",   "Stahl",      "Stengel",
    "Stoll",       "Strobel",   "Teichmann",   "Thome",     "Timm",       "Trautmann",  "Ullmann",
    "Vollmer",     "Vogler",    "Wacker",      "Wahl",      "Walther",    "Weigel",     "Weiland",
    "Wendel",      "Wiese",     "Wilke",       "Witt",      "Wittmann",   "Wulf",       "Zapf",
    "Zeidler",     "Zoeller",   "Bruns",       "Dittmar",   "Falk",       "Grote",      "Haupt",
    "Hildebrandt", "Kuehne"};

const std::vector<const char*> kUsNameStems = {
    "Ash",  "Black", "Brad",  "Brook", "Cal",  "Church", "Cold", "Cran",  "Dal",  "East",
    "Fair", "Glad",  "Green", "Hal",   "Hart", "Hay",    "Hol",  "Kings", "Lang", "Lock",
    "Mar",  "Mid",   "Mor",   "North", "Oak",  "Pem",    "Ray",  "Red",   "Rock", "Shel",
    "Stan", "Stock", "Sut",   "Thorn", "Wal",  "West",   "Whit", "Wil",   "Wood", "Wynd"};
const std::vector<const char*> kUsNameEndings = {"ford", "ley",   "ton",   "field", "wood", "well",  "worth",
                                                 "by",   "more",  "ham",   "den",   "dale", "stead", "wick",
                                                 "burn", "combe", "brook", "hurst", "man",  "son"};
const std::vector<const char*> kGeNameStems = {
    "Acker", "Bach",  "Berg",  "Birk",   "Brand", "Buch",   "Dorn",   "Eichen", "Eisen",  "Feld",
    "Fels",  "Frei",  "Gold",  "Gross",  "Gruen", "Hart",   "Hasel",  "Hoch",   "Hof",    "Holz",
    "Kirch", "Klein", "Lang",  "Linden", "Mohr",  "Neu",    "Ober",   "Rosen",  "Roth",   "Schwarz",
    "Stein", "Tann",  "Unter", "Wald",   "Weiss", "Wester", "Wiesen", "Winter", "Zimmer", "Sommer"};
const std::vector<const char*> kGeNameEndings = {
    "mann",  "er",     "berger", "hardt", "meier", "huber",   "bauer", "feld", "hofer", "ner",
    "inger", "hausen", "brecht", "mayr",  "lein",  "schmidt", "kamp",  "wald", "stein", "thal"};

// The written last names, then made ones (a stem and an ending that are not the same word) until
// there are `count`, none twice.
std::vector<std::string> LastNames(const std::vector<const char*>& written,
                                   const std::vector<const char*>& stems,
                                   const std::vector<const char*>& endings, std::size_t count)
{
    std::vector<std::string> names;
    std::set<std::string> taken;
    const auto add = [&](const std::string& n)
    {
        if (names.size() < count && taken.insert(n).second) names.push_back(n);
    };
    for (const char* n : written) add(n);
    for (const char* e : endings)
        for (const char* st : stems)
        {
            std::string stem = st, lower;
            for (char c : stem) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (!std::string(e).starts_with(lower)) add(stem + e);
        }
    return names;
}

std::vector<std::string> SoldierNames(const std::vector<const char*>& first,
                                      const std::vector<std::string>& last)
{
    std::vector<std::string> names;
    // Consecutive names take first names seven places apart in a list of 60.
    for (std::size_t i = 0; i < last.size(); ++i)
        names.push_back(std::string(first[(i * 7) % first.size()]) + " " + last[i]);
    return names;
}

std::string NamesFile(const std::vector<std::string>& names)
{
    std::string s = std::to_string(names.size()) + "\n";
    for (const std::string& n : names) s += n + "\n";
    return s;
}

std::string MiniData()
{
    std::string s =
        "# Building damage thresholds and weather sight penalties of the demo set\n[DAMAGE_TRIGGER]\n";
    const int thresholds[15] = {40, 100, 170, 270, 300, 50, 110, 180, 280, 320, 60, 120, 190, 290, 340};
    for (int i = 0; i < 15; ++i)
        s += "TRIGGER_" + std::to_string(i) + " = " + std::to_string(thresholds[i]) + "\n";
    // Sight cost per cell: a light fog hides a man at about 125 units, so the fights in it
    // are close and a beaten squad can be overrun; heavy fog and night close in further.
    s += "[WEATHER]\nCLEAR = 0\nRAIN = 8\nLIGHTFOG = 20\nHEAVYFOG = 45\nNIGHT = 35\n";
    return s;
}

std::string VictoryTexts()
{
    std::string s;
    for (int side = 0; side < 2; ++side)
    {
        const char* who = side == 0 ? "The Allied force" : "The Axis force";
        s += "[VICTORY_" + std::to_string(side) + "]\n";
        s += std::string("MAJOR_VICTORY = \"") + who + " has won a clear victory.\"\n";
        s += std::string("MINOR_VICTORY = \"") + who + " holds the field, at a cost.\"\n";
        s += "DRAW = \"Neither side could claim the day.\"\n";
        s += std::string("MINOR_DEFEAT = \"") + who + " had to give ground.\"\n";
        s += std::string("MAJOR_DEFEAT = \"") + who + " was driven from the field.\"\n";
    }
    return s;
}

}  // namespace

DemoWeaponLook DemoWeaponLookOf(int picture)
{
    if (picture == kShermanGunPicture || picture == kPanzerGunPicture) return DemoWeaponLook::TankGun;
    if (picture == kUsAntiTankGunPicture || picture == kPak40Picture) return DemoWeaponLook::TowedGun;
    return DemoWeaponLook::SmallArms;
}

std::string DemoDataBasesManifest()
{
    return "Demo data set: rows and keys honoured\n"
           "weapon rows 0 close combat (1000), 1 grenade (1001), 4 vehicle explosion (1005)\n"
           "support keys US 1004 1038-1044, GE 12065 12066 12075-12079; GE pictures 12000 12001\n"
           "unit key 1000 is unit row 0, a plain rifleman; US units 1000-1999 types, GE 2000-2999\n"
           "element row 55 rubble; rows 0-127 defined, row 127 open ground\n"
           "animation blocks 0 (0-499) and 1 (500-999) complete; vehicle blocks 9000-9030 (Sherman), "
           "9040-9070 "
           "(Pak 40), 9080-9110 (Panzer IV) and 9120-9150 (57 mm gun)\n"
           "vehicle animation words 9001, 9041, 9081 and 9121 (1 mod 10)\n"
           "tank rows 28 and 29 of a block: the damaged and knocked-out models (8002 and 8003; 8012 and "
           "8013)\n"
           "infantry models by weapon animation id: 1001 rifle, 1002 machine gun, 1003 submachine gun; "
           "12001-12003 likewise\n"
           "groups: US rifle squad 1000, tank section 1001, infantry squad 1002, MG team 1003, anti-tank gun "
           "1004; GE squad 12000, gun section 12001, tank section 12002, Grenadiergruppe 12003, MG-Trupp "
           "12004\n"
           "crew seats (row index of the slot 0 weapon): tank crew units 1002-1004 seats 0-2, gun crew units "
           "1006-1007 and 12002-12003 seats 0-1\n"
           "element rows 5 hedge, 6 wheat field, 7 orchard\n"
           "duplicate-key rows in every keyed table, dropped by the merge\n";
}

bool WriteDemoDataBases(const std::filesystem::path& root)
{
    constexpr std::size_t kNames = 960;  // below the picker's 999 tracked positions
    const fs::path base = root / "Data" / "Base";
    std::error_code ec;
    fs::create_directories(base, ec);
    if (ec) return false;
    const std::vector<std::pair<const char*, std::string>> files = {
        {"3D_Elements.txt", ElementsFile()},
        {"animdatabase.azz", AnimationFile()},
        {"US_Units.txt", KeyedFile("Demo US units", 49, UsUnits())},
        {"GE_Units.txt", KeyedFile("Demo GE units", 49, GeUnits())},
        {"US_Weapons.txt", KeyedFile("Demo US weapons", kWeaponColumns, UsWeapons())},
        {"GE_Weapons.txt", KeyedFile("Demo GE weapons", kWeaponColumns, GeWeapons())},
        {"US_Vehicle.txt", KeyedFile("Demo US vehicles", 143, UsVehicles())},
        {"GE_Vehicle.txt", KeyedFile("Demo GE vehicles", 143, GeVehicles())},
        {"US_Groups.txt", KeyedFile("Demo US groups", 30, UsGroups())},
        {"GE_Groups.txt", KeyedFile("Demo GE groups", 30, GeGroups())},
        {"Mini_data.txt", MiniData()},
        {"USNames.txt", NamesFile(SoldierNames(
                            kUsFirstNames, LastNames(kUsLastNames, kUsNameStems, kUsNameEndings, kNames)))},
        {"GENames.txt", NamesFile(SoldierNames(
                            kGeFirstNames, LastNames(kGeLastNames, kGeNameStems, kGeNameEndings, kNames)))},
        {"VictoryText.txt", VictoryTexts()},
    };
    for (const auto& [name, text] : files)
    {
        if (!WriteText(base / name, text)) return false;
    }
    return true;
}
