#pragma once
// A unit's clumps: wrappers 0 and 1 take turns holding the unit's own model
// (a new model goes into the idle one, so the old stays whole until the swap),
// wrapper 2 holds the second model of animations whose model word is 2.
//
// Files are read once per run and kept as bytes by path, so a change of model
// or animation reads no file. Models parse once per image (the file's bytes as
// patched for a skin and face), and a load finds the parsed image by the model,
// variant and patch that make it, without making the image again: each wrapper
// takes a copy sharing the parsed geometry. Animations parse once (kept parsed by path and shared by the
// wrappers). Models load with no device (the simulation reads hierarchies and bone matrices headless). A
// missing model or animation falls back to 22001 (wrapper 2: 22002) with one debug line per path, never a
// message box.
//
// Ownership: the set owns its wrappers (made with new, because wrappers stand
// on the environment's global list); a wrapper that CleanupAllClumps already
// deleted is not deleted again. CleanupAllClumps runs at shut-down only: after
// it a set may be released, not posed (the per-tick paths do not look the
// wrappers up on the global list, which would cost a walk of every wrapper).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/types.h"

class ClumpWrapperClass;
class soldier;
namespace kit
{
struct Frame;
struct Hierarchy;
class Clump;
}  // namespace kit

// What the last advance of a unit's animation left to pose: the root frame,
// the weapon bones' scales (hidden, and the flash drawn in the tick) and
// whether the second model's hierarchy follows. The matrices are computed from
// it when a bone is read or the model is drawn (pose_unit_models); `due` until
// then. A cache of the presentation: not hashed, never read back by the battle.
struct unit_pose_inputs
{
    bool due = false;
    bool animated = false;
    bool second = false;
    const ClumpWrapperClass* wrapper = nullptr;  // the wrapper advanced
    float roll = 0.0f, pitch = 0.0f, heading = 0.0f;
    kit::V3 translation{0, 0, 0};  // the position plus the world's origin
    std::int32_t hide_node = -1;   // scaled to nothing (the weapon after surrender)
    std::int32_t flash_node = -1;
    float flash_scale = 0.0f;
};

struct unit_model_set
{
    unit_model_set() = default;
    ~unit_model_set();
    unit_model_set(const unit_model_set&) = delete;
    unit_model_set& operator=(const unit_model_set&) = delete;

    ClumpWrapperClass* wrappers[3] = {};
    std::int32_t loaded_model = 0;       // the number of wrappers 0 and 1's model (0: none yet)
    std::int32_t loaded_animation = -1;  // the animation number in the current hierarchy
    std::int32_t loaded_row = -1;        // the row shown for it (a vehicle's damaged or wrecked look)
    std::int32_t second_model = 0;       // wrapper 2's model number
    float duration = 0.0f;               // seconds, of the loaded animation
    float time_per_frame = 0.0f;
    std::int32_t bone_count = 0;       // hierarchy nodes, at most 35
    std::int32_t weapon_node = -1;     // the weapon bone's node, -1 none (vehicles, guns, crew)
    std::int32_t model_loads = 0;      // models parsed into a wrapper (tests and benchmarks)
    std::int32_t animation_loads = 0;  // animations made current in a wrapper
    unit_pose_inputs pose;
    std::int32_t advances = 0;  // animation advances (tests and benchmarks)
    std::int32_t poses = 0;     // skeletons posed from them

    // The hierarchy of wrapper `index` (0 or 1: the unit's own), or null.
    kit::Hierarchy* hierarchy(int index) const;
    void release();
};

// Poses the unit's models from what its last advance left, when that is due: before a
// bone is read or the model drawn, and before a change of model or animation.
void pose_unit_models(const soldier& unit);
// The weapon bones' scales of an infantryman's advance: the weapon hidden after surrender,
// the flash sized on its frames (one draw from the kit's generator for a shown flash).
void weapon_bone_scales(kit::Hierarchy* hierarchy, const soldier& unit, unit_pose_inputs& out);
// Lays a model's root frame as the pose builds it: roll, pitch, heading + 180 degrees, position.
void lay_root_frame(kit::Frame* frame, const unit_pose_inputs& pose);

// The animation row a unit shows for animation `number`: a knocked-out vehicle its
// knocked-out row for every animation, else a damaged one its damaged row (but for
// its death, relative index 11 past its row's animation word); anyone else `number`.
// The worse look wins where both are set.
std::int32_t shown_animation_row(const soldier& unit, std::int32_t number);

// Reads the unit model file (variant v: 0 base, 2/4/6/9 level-of-detail files) into `image`
// and patches its skin and face names for `unit` (infantry: the variant's names; guns: every
// skin name). False, with the image emptied, when the file is missing; a missing variant is
// quiet. Variant 9 advances the program's skin counter.
bool read_model_file(int model, const soldier& unit, std::vector<std::uint8_t>& image, int variant);
// The bytes of a game file, read once and then kept; null when it cannot be read, and then
// it is not looked for again (optional files are asked for on every model load).
const std::vector<std::uint8_t>* cached_file_bytes(const std::string& gamePath);
// Forgets the kept bytes, the missing files and the parsed models and animations (battle
// set-up: files may have changed in between). Copies in wrappers stay whole.
void clear_model_file_cache();
// File reads since start-up (tests and benchmarks: a change of animation reads nothing).
int model_file_reads();
// Scans of a model file for the names its skin and face patch rewrites (one per file kept).
int model_name_scans();
// Animation files parsed since start-up: each once until the cache is cleared (a change of
// animation parses nothing; the unit's wrapper shares the parsed animation).
int animation_parses();
// Model images made (a file's bytes copied and patched for a skin and face) since start-up:
// each image a load asks for once until the cache is cleared, so a change of model makes
// none it made before.
int model_image_builds();
// Model images parsed since start-up: each distinct image once until the cache is cleared
// (the men of a battle wearing the same skin and face share one).
int model_parses();

// Writes "Attempting to read dff file: <path>" to the debug output and reads the file's clump;
// null when it cannot be opened or holds none. `atomics` gets the clump's atomic count (0 on null).
kit::Clump* read_dff_file(const std::string& path, int& atomics);
// The clump of a memory image; the image's bytes are released unless `keep`.
kit::Clump* read_dff_memory(std::vector<std::uint8_t>& image, bool keep);
