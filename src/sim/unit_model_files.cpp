/*
 * Turns model and animation numbers into file paths, rewrites skin and face names inside model
 * bytes, and answers which bone or frame a weapon uses. Patching runs in two steps: the names are
 * located in an image, then each place is checked again and overwritten, so the places can be kept
 * and reused. Animation lengths go from number to path to a parsed duration held in a map shared
 * by all callers until the cache is cleared.
 */
#include "sim/unit_model_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "platform/kit/hanim.h"
#include "platform/sys/diag.h"
#include "platform/sys/path.h"
#include "sim/soldier_tick.h"
#include "sim/unit_models.h"

namespace
{
constexpr const char* kFolders[13] = {"rifle",      "sub",     "assault", "pistol",  "light",
                                      "heavy34",    "flame",   "heavy30", "bazooka", "mortar",
                                      "rifle_semi", "heavy50", "heavy42"};
constexpr int kMaxPatches = 11;

// Failures are stored too, so a file that did not read is not tried again until
// clear_unit_model_cache.
std::map<std::string, float> parsedDurations;  // by path; < 0: the file did not read
std::set<int> reportedMissing;

// The duration of a file, parsed once; negative when it cannot be read.
float file_duration(const std::string& path)
{
    const auto it = parsedDurations.find(path);
    if (it != parsedDurations.end()) return it->second;
    float d = -1.0f;
    if (kit::Animation* a = kit::AnimationReadFile(path))
    {
        // Zero, negative, infinite and NaN durations all become -1, so callers need to test only
        // the sign.
        d = std::isfinite(a->duration) && a->duration > 0.0f ? a->duration : -1.0f;
        kit::AnimationDestroy(a);
    }
    parsedDurations.emplace(path, d);
    return d;
}

std::string padded(int n)
{
    std::string s = std::to_string(n);
    while (s.size() < 3) s.insert(s.begin(), '0');
    return s;
}

// Offsets of `name` (with its NUL) in the image, at most kMaxPatches.
std::vector<std::size_t> find_names(const std::vector<std::uint8_t>& image, const char* name)
{
    std::vector<std::size_t> at;
    // Counting the NUL means a longer name that merely starts with this text does not match.
    const std::size_t n = std::strlen(name) + 1;
    if (image.size() < n) return at;
    for (std::size_t i = 0; i + n <= image.size() && static_cast<int>(at.size()) < kMaxPatches; ++i)
        if (std::memcmp(image.data() + i, name, n) == 0) at.push_back(i);
    return at;
}

// The room a name at `offset` has: its length with the NUL, rounded up to 4, and
// only as far as the bytes after the NUL are NUL padding inside the image.
std::size_t room(const std::vector<std::uint8_t>& image, std::size_t offset, std::size_t withNul)
{
    // Hb_face_export takes 15 bytes with its NUL and pads to 16, so a two-digit face fits only if
    // the next byte is zero, and a three-digit face never fits.
    const std::size_t padTo = (withNul + 3) / 4 * 4;
    std::size_t r = withNul;
    while (r < padTo && offset + r < image.size() && image[offset + r] == 0) ++r;
    return r;
}
}  // namespace

std::string model_file_path(int model)
{
    const char* folder = (model >= 7999 && model <= 11999) ? "vehicle" : "unit_dff";
    return std::string("models\\") + folder + "\\" + std::to_string(model) + ".dff";
}

std::string model_lod_path(int model, int level)
{
    char letter = 0;
    if (level == 2 || level == 3) letter = 'n';
    if (level == 4 || level == 5) letter = 'p';
    if (level >= 6 && level <= 8) letter = 'r';
    if (level == 9) letter = 'u';
    if (!letter) return {};
    std::string p = model_file_path(model);
    // The letter goes in front of the four characters of ".dff": model 1014 at level 4 ends in
    // 1014p.dff.
    p.insert(p.size() - 4, 1, letter);
    return p;
}

std::string animation_file_path(int number, bool vehicle)
{
    if (number < 0 || number >= 12000) return kFallbackAnimation;
    if (vehicle) return "models\\vehicle\\" + padded(number) + ".anm";
    const int folder = number / 500;
    // The table ends at folder 12, so infantry numbers from 6500 up take the fallback.
    if (folder > 12) return kFallbackAnimation;
    return std::string("models\\") + kFolders[folder] + "\\" + padded(number) + ".anm";
}

namespace
{
constexpr const char* kSkinNames[2] = {"us_skin_export", "ge_skin_export"};
constexpr const char* kFaceName = "Hb_face_export";

bool name_at(const std::vector<std::uint8_t>& image, std::size_t at, const char* name)
{
    const std::size_t n = std::strlen(name) + 1;
    // The first test keeps the unsigned subtraction from wrapping when the place lies past the
    // end.
    return at <= image.size() && n <= image.size() - at && std::memcmp(image.data() + at, name, n) == 0;
}
}  // namespace

model_name_places find_model_names(const std::vector<std::uint8_t>& image)
{
    model_name_places places;
    for (int side = 0; side < 2; ++side) places.skin[side] = find_names(image, kSkinNames[side]);
    places.face = find_names(image, kFaceName);
    return places;
}

int skin_digit(bool velkload, std::int32_t groupSkin, int skinCounter, int model)
{
    if (!velkload) return skinCounter % (model < 10000 ? 4 : 6);
    // 1034 leaves 34 and gives 3; a negative remainder starts with a minus sign and gives -1.
    const char first = std::to_string(groupSkin % 1000).front();
    return first >= '0' && first <= '9' ? first - '0' : -1;
}

int patch_model_image(std::vector<std::uint8_t>& image, int side, int skinDigit, int face)
{
    return patch_model_image(image, find_model_names(image), side, skinDigit, face);
}

int patch_model_image(std::vector<std::uint8_t>& image, const model_name_places& places, int side,
                      int skinDigit, int face)
{
    int patched = 0;
    // Any side other than 1 counts as side 0, here and in the choice of places.
    const char* skin = kSkinNames[side == 1 ? 1 : 0];
    const std::size_t skinLength = std::strlen(skin);
    if (skinDigit >= 0 && skinDigit <= 9)
        for (std::size_t at : places.skin[side == 1 ? 1 : 0])
        {
            // An image already patched no longer holds the full name, so a second patch leaves it
            // as it is.
            if (!name_at(image, at, skin)) continue;
            // The digit replaces the final t, so the length stays the same and no room check is
            // needed.
            image[at + skinLength - 1] = static_cast<std::uint8_t>('0' + skinDigit);
            ++patched;
        }
    if (face >= 1)
    {
        const std::string replacement = "Hb_face_expor" + std::to_string(face);
        for (std::size_t at : places.face)
        {
            if (!name_at(image, at, kFaceName)) continue;
            if (replacement.size() + 1 > room(image, at, std::strlen(kFaceName) + 1)) continue;
            std::memcpy(image.data() + at, replacement.c_str(), replacement.size() + 1);
            ++patched;
        }
    }
    return patched;
}

int face_variant_count = 1;

int count_face_variants()
{
    // Ends as the first missing number, so with no textures it is 1; face 0 then leaves the name
    // unpatched.
    int n = 1;
    while (n < 1000 && sys::PathExists("textures\\models\\Hb_face_expor" + std::to_string(n) + ".bmp")) ++n;
    return n;
}

int weapon_bone_table(int weaponClass)
{
    return (weaponClass == 0 || weaponClass == 4 || weaponClass == 10) ? 13 : 21;
}

int weapon_bone(int weaponClass, int nodes)
{
    const int used = std::min(nodes, 35);
    const int b = weapon_bone_table(weaponClass) - 1;
    // Asks for the node after the weapon bone as well, so this and flash_bone succeed or fail
    // together: class 0 needs 14 nodes.
    return b + 1 < used ? b : -1;
}

int flash_bone(int weaponClass, int nodes)
{
    const int used = std::min(nodes, 35);
    const int b = weapon_bone_table(weaponClass);
    return b < used ? b : -1;
}

bool flash_shown(int frameCounter, int eventFrame, int flashFrames, int modelWord)
{
    if (modelWord == 0 || modelWord == 2) return false;
    // Event frame 5 with 3 flash frames shows on 5, 6 and 7; zero flash frames show nothing.
    return frameCounter >= eventFrame && frameCounter < eventFrame + flashFrames;
}

bool key_frame_fires(int animationNumber, int frameCounter, int eventFrame)
{
    return animationNumber % 10 == 0 && frameCounter == eventFrame;
}

int fire_code_for_stance(int stance)
{
    return stance == 0 ? 28 : (stance == 1 ? 10 : 44);
}

float animation_length_seconds(int number)
{
    // 6500 is 13 * 500, the first number past the infantry folders.
    const std::string path = animation_file_path(number, number >= 6500);
    const float d = file_duration(path);
    if (d > 0.0f) return d;
    if (reportedMissing.insert(number).second)
        sys::DebugOut("animation_length_seconds() - cannot read " + path + ", using " + kFallbackAnimation);
    const float fallback = file_duration(kFallbackAnimation);
    // The result stays above zero even when both files fail.
    return fallback > 0.0f ? fallback : 1.0f;
}

void clear_unit_model_cache()
{
    parsedDurations.clear();
    reportedMissing.clear();
    // The file bytes and the name places found in them must go together, since the places are
    // offsets into those bytes.
    clear_model_file_cache();
}

void load_turn_animation_durations()
{
    // The order is prone, crouch, stand. Cached durations are reused here, so changed files count
    // only after clear_unit_model_cache has run.
    stance_turn_seconds = {animation_length_seconds(31), animation_length_seconds(4),
                           animation_length_seconds(50)};
}
