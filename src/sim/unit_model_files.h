#pragma once
// Where a unit's model and animation files are, the skin and face patch of
// a model image, the weapon bones and the key-frame rules. Pure functions
// over numbers and bytes; loading goes through the kit.

#include <cstdint>
#include <string>
#include <vector>

// "models\\unit_dff\\<m>.dff", or "models\\vehicle\\<m>.dff" for 7999 <= m <= 11999.
std::string model_file_path(int model);
// The level-of-detail variant for level 2-9 (n 2-3, p 4-5, r 6-8, u 9); "" for levels without one.
std::string model_lod_path(int model, int level);
// Infantry: "models\\<folder>\\NNN.anm" by number / 500 (rifle, sub, ...); vehicles and guns:
// "models\\vehicle\\NNN.anm". NNN has at least 3 digits. A number outside [0, 12000) or a folder
// past the table gives the fallback "models\\22001.anm".
std::string animation_file_path(int number, bool vehicle);
inline constexpr const char* kFallbackModel = "models\\22001.dff";
inline constexpr const char* kFallbackAnimation = "models\\22001.anm";

// Patches a model image in place: every "us_skin_export" (side 0) or "ge_skin_export" (side 1)
// gets `skinDigit` as its last character, and every "Hb_face_export" becomes
// "Hb_face_expor<face>" when face >= 1. At most 11 of each name are patched; a patch never
// writes past the name's padded length (4-byte multiple with its NUL) or the image.
// Returns the number of names patched.
int patch_model_image(std::vector<std::uint8_t>& image, int side, int skinDigit, int face);
// The digit a model's skin name ends with: with the scenario's VELKLOAD the
// first character of the decimal text of (the group row's skin word mod
// 1000), so 1234 gives 2; otherwise the skin counter mod 4 (models below
// 10000) or mod 6. -1 (no patch) when that character is no digit.
int skin_digit(bool velkload, std::int32_t groupSkin, int skinCounter, int model);
// Where the names the patch rewrites stand in an unpatched image (at most 11 of each), so that
// a file loaded many times is scanned once.
struct model_name_places
{
    std::vector<std::size_t> skin[2];  // "us_skin_export", "ge_skin_export"
    std::vector<std::size_t> face;     // "Hb_face_export"
};
model_name_places find_model_names(const std::vector<std::uint8_t>& image);
// The same patch at places found in an image with the same bytes; a place whose name is not
// there (another image) is skipped.
int patch_model_image(std::vector<std::uint8_t>& image, const model_name_places& places, int side,
                      int skinDigit, int face);
// 1 + the number of face textures "textures\\models\\Hb_face_expor1.bmp", "...2.bmp", ... present
// in a row (stops at the first missing one).
int count_face_variants();
// Set by every battle set-up; the soldiers draw their face variant below it.
extern int face_variant_count;

// The weapon bone table of a weapon class: 13 for classes 0, 4 and 10, 21 otherwise.
int weapon_bone_table(int weaponClass);
// The weapon (table - 1) and flash (table) node of a hierarchy of `nodes` nodes (at most 35
// are used); -1 when the hierarchy is too small.
int weapon_bone(int weaponClass, int nodes);
int flash_bone(int weaponClass, int nodes);
// The flash shows on frame counts event .. event + frames - 1 (anim-DB word 2), not for model words 0 or 2.
bool flash_shown(int frameCounter, int eventFrame, int flashFrames, int modelWord);
// Key-frame fire: only animation numbers that are multiples of 10, on the event frame.
bool key_frame_fires(int animationNumber, int frameCounter, int eventFrame);
// The fire animation by stance (0 prone, 1 crouch, 2 stand), relative to the block.
int fire_code_for_stance(int stance);

// The playing time of animation `number` in seconds, read through the kit with no device: each
// file is parsed once and cached by path, so a change of animation reads nothing. Numbers from
// 6500 on are vehicle and gun animations. A missing or bad file falls back to "models\\22001.anm"
// with one debug line per number (never a message box); 1.0 when that is missing too.
float animation_length_seconds(int number);
// Forgets the parsed files (every battle set-up: the files may have changed in between).
void clear_unit_model_cache();
// Loads the stance turn durations from "models\\rifle\\031.anm" (prone), "004.anm" (crouch) and
// "050.anm" (stand) into stance_turn_seconds.
void load_turn_animation_durations();
