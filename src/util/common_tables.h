#pragma once
// Constant texts every module shares: the art folder tables for the two detail
// levels, the data-base folder and its 13 files (the order of the checksum
// table the other player compares), and the default texts of the options.

#include <array>
#include <string_view>

namespace HB_Util
{

// Index 0 menus, 1 fonts, 2 textures root, 3 effects, 4 buildings, 5 interface,
// 6 models, 7 sky, 8 trees.
inline constexpr std::array<std::string_view, 9> kLowDetailFolders = {
    "menus\\",
    "menus\\Fonts\\",
    "textureslr\\",
    "textureslr\\effects\\",
    "textureslr\\buildings\\",
    "textureslr\\Interface\\",
    "textureslr\\Models\\",
    "textureslr\\Sky\\",
    "textureslr\\Trees\\",
};

inline constexpr std::array<std::string_view, 9> kFullDetailFolders = {
    "menus\\",
    "menus\\Fonts\\",
    "textures\\",
    "textures\\effects\\",
    "textures\\buildings\\",
    "textures\\Interface\\",
    "textures\\Models\\",
    "textures\\Sky\\",
    "textures\\Trees\\",
};

inline constexpr std::string_view kDataBaseFolder = "Data\\Base\\";

inline constexpr std::array<std::string_view, 13> kDataFileNames = {
    "3D_Elements.txt", "animdatabase.azz", "GE_Groups.txt", "GE_Units.txt", "GE_Vehicle.txt",
    "GE_Weapons.txt",  "Mini_data.txt",    "US_Groups.txt", "US_Units.txt", "US_Vehicle.txt",
    "US_Weapons.txt",  "GENames.txt",      "USNames.txt",
};

inline constexpr std::string_view kUninitializedString = "UNINITIALIZED STRING";
inline constexpr std::string_view kDefaultPlayerName = "Player";
inline constexpr std::string_view kDefaultNetworkAddress = "0.0.0.0";
inline constexpr std::string_view kOptionsFileName = "options.sav";

}  // namespace HB_Util
