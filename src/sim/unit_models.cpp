#include "sim/unit_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "env/world/clump_wrapper.h"
#include "env/world/world_environment.h"
#include "platform/kit/frame.h"
#include "platform/kit/hanim.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"
#include "platform/kit/random.h"
#include "platform/kit/world.h"
#include "platform/sys/diag.h"
#include "platform/sys/file.h"
#include "platform/sys/path.h"
#include "scenario/data_bases.h"
#include "scenario/full_group.h"
#include "scenario/scenario.h"
#include "scenario/scenario_files.h"
#include "scenario/soldier.h"
#include "sim/soldier_tick.h"
#include "sim/unit_model_files.h"
#include "sim/vehicle.h"

namespace
{
constexpr int kFallbackModelNumber = 22001;
constexpr int kSecondModelNumber = 26666;
constexpr int kSecondFallbackNumber = 22002;
constexpr float kLevelZeroRange = 110.0f;
constexpr int kMaxChainLinks = 16;

std::map<std::string, std::vector<std::uint8_t>> fileBytes;
std::map<std::string, model_name_places> namePlaces;  // by path, beside the bytes they were found in
std::set<std::string> absentFiles;                    // looked for and not there: not looked for again
std::set<std::string> reportedFiles;                  // missing files already given their debug line
// Animations parsed once by path (null: the bytes did not parse); wrappers share them.
std::map<std::string, std::shared_ptr<kit::Animation>> parsedAnimations;
int animationParses = 0;
int modelParses = 0;
// Models parsed once per image (a file's bytes as patched for a man's skin and face; null:
// they did not parse); each wrapper gets a copy sharing the geometry. Kept in a map that
// is never destroyed: at exit the texture dictionary the materials hold may be gone.
struct parsed_model
{
    std::vector<std::uint8_t> image;
    kit::Clump* clump = nullptr;
};
std::map<std::size_t, std::vector<parsed_model>>& parsed_models()
{
    static auto* models = new std::map<std::size_t, std::vector<parsed_model>>;
    return *models;
}

const kit::Clump* parsed_model_of(const std::vector<std::uint8_t>& image)
{
    if (image.empty()) return nullptr;
    std::vector<parsed_model>& same = parsed_models()[image.size()];
    for (const parsed_model& m : same)
        if (m.image == image) return m.clump;
    ++modelParses;
    same.push_back({image, kit::ReadDffMemory(image.data(), image.size())});
    return same.back().clump;
}

// What a load of a model file takes, by what makes its image: the model, the variant and
// the patch (for a man or gun: side, skin digit, face; else none). A load finds its parsed
// image here without copying, patching or comparing the file's bytes; the entry points into
// the parsed images above. Absent: the file is missing.
using model_image_key = std::array<int, 6>;
struct prepared_model
{
    bool present = false;
    const kit::Clump* clump = nullptr;  // null: the image did not parse
};
std::map<model_image_key, prepared_model> preparedModels;

void forget_parsed_models()
{
    preparedModels.clear();
    for (auto& [size, models] : parsed_models())
        for (parsed_model& m : models) kit::ClumpDestroy(m.clump);
    parsed_models().clear();
}
int fileReads = 0;
int nameScans = 0;
int imageBuilds = 0;
int skinCounter = 0;

bool wrapper_alive(const ClumpWrapperClass* w)
{
    for (const ClumpWrapperClass* p = FirstClumpWrapper(); p; p = p->nextWrapper)
        if (p == w) return true;
    return false;
}

// Missing files are reported once each; optional ones (level-of-detail variants) never.
const std::vector<std::uint8_t>* file_or_note(const std::string& path, bool quiet)
{
    const std::vector<std::uint8_t>* bytes = cached_file_bytes(path);
    if (!bytes && !quiet && reportedFiles.insert(path).second)
        sys::DebugOut("load_unit_model() - cannot read " + path + ", using the fallback");
    return bytes;
}

bool load_parsed_model(ClumpWrapperClass& w, const kit::Clump* parsed)
{
    if (!parsed) return false;
    return w.LoadClump(kit::ClumpClone(parsed));
}

bool load_model_bytes(ClumpWrapperClass& w, const std::vector<std::uint8_t>& bytes)
{
    return load_parsed_model(w, parsed_model_of(bytes));
}

// How read_model_file makes variant `variant` of `model` for `unit`: the file and its patch.
struct model_image_recipe
{
    std::string path;
    bool patched = false;
    int side = 0, digit = 0, face = 0;
};
// False for a variant outside 0-9. Variant 9 advances the skin counter, as its read does.
bool recipe_for(int model, const soldier& unit, int variant, model_image_recipe& r);
// The image of a recipe; false, with the image emptied, when the file is missing.
bool image_of(const model_image_recipe& r, std::vector<std::uint8_t>& image);

// The parsed image read_model_file would give (null when it does not parse); `present`
// false when the file is missing. The skin counter moves as that read moves it.
const kit::Clump* prepared_model_of(int model, const soldier& unit, int variant, bool& present)
{
    present = false;
    model_image_recipe r;
    if (!recipe_for(model, unit, variant, r)) return nullptr;
    const model_image_key key{model,
                              variant,
                              r.patched ? 1 : 0,
                              r.patched ? r.side : 0,
                              r.patched ? r.digit : 0,
                              r.patched ? r.face : 0};
    auto it = preparedModels.find(key);
    if (it == preparedModels.end())
    {
        std::vector<std::uint8_t> image;
        prepared_model m;
        m.present = image_of(r, image);
        if (m.present) m.clump = parsed_model_of(image);
        it = preparedModels.emplace(key, m).first;
    }
    present = it->second.present;
    return it->second.clump;
}

std::shared_ptr<kit::Animation> parsed_animation(const std::string& path,
                                                 const std::vector<std::uint8_t>& bytes)
{
    auto it = parsedAnimations.find(path);
    if (it == parsedAnimations.end())
    {
        ++animationParses;
        kit::Animation* a = kit::AnimationReadMemory(bytes.data(), bytes.size());
        it = parsedAnimations
                 .emplace(path, a ? std::shared_ptr<kit::Animation>(a, kit::AnimationDestroy) : nullptr)
                 .first;
    }
    return it->second;
}

bool load_animation_bytes(ClumpWrapperClass& w, const std::string& path, const char* fallback)
{
    if (const auto* b = file_or_note(path, false))
        if (w.UseSharedAnimation(parsed_animation(path, *b))) return true;
    if (const auto* b = file_or_note(fallback, false))
        return w.UseSharedAnimation(parsed_animation(fallback, *b));
    return false;
}

// Gives every atomic of the unit's model the geometry of the variants for their levels.
void attach_levels_of_detail(kit::Clump* clump, int model, const soldier& unit)
{
    for (kit::Atomic* a : clump->Atomics())
    {
        kit::AtomicSetLODGeometry(a, 0, a->geometry);
        kit::AtomicSetLODGeometry(a, 1, a->geometry);
        kit::AtomicSetLODRange(a, kLevelZeroRange);
    }
    const struct
    {
        int variant, first, last;
    } variants[] = {{2, 2, 3}, {4, 4, 5}, {6, 6, 8}, {9, 9, 9}};
    for (const auto& v : variants)
    {
        bool present = false;
        const kit::Clump* lod = prepared_model_of(model, unit, v.variant, present);
        if (!present || !lod) continue;
        const auto& mine = clump->Atomics();
        const auto& theirs = lod->Atomics();
        for (std::size_t j = 0; j < mine.size() && j < theirs.size(); ++j)
            for (int level = v.first; level <= v.last; ++level)
                kit::AtomicSetLODGeometry(mine[j], level, theirs[j]->geometry);
    }
}

bool is_vehicle_number(int model)
{
    return model >= 7999 && model <= 11999;
}
}  // namespace

// --- files ---

kit::Clump* read_dff_file(const std::string& path, int& atomics)
{
    sys::DebugOut("Attempting to read dff file: " + path + "\n");
    kit::Clump* c = kit::ReadDffFile(path);
    atomics = c ? static_cast<int>(c->Atomics().size()) : 0;
    return c;
}

kit::Clump* read_dff_memory(std::vector<std::uint8_t>& image, bool keep)
{
    kit::Clump* c = image.empty() ? nullptr : kit::ReadDffMemory(image.data(), image.size());
    if (!keep) std::vector<std::uint8_t>().swap(image);
    return c;
}

const std::vector<std::uint8_t>* cached_file_bytes(const std::string& gamePath)
{
    auto it = fileBytes.find(gamePath);
    if (it != fileBytes.end()) return &it->second;
    if (absentFiles.count(gamePath)) return nullptr;
    std::vector<std::uint8_t> bytes;
    ++fileReads;
    if (!sys::PathExists(gamePath) || !sys::ReadWholeFile(gamePath, bytes) || bytes.empty())
    {
        absentFiles.insert(gamePath);
        return nullptr;
    }
    return &fileBytes.emplace(gamePath, std::move(bytes)).first->second;
}

void clear_model_file_cache()
{
    fileBytes.clear();
    namePlaces.clear();
    absentFiles.clear();
    reportedFiles.clear();
    parsedAnimations.clear();
    forget_parsed_models();
}

int model_file_reads()
{
    return fileReads;
}

int model_name_scans()
{
    return nameScans;
}

int animation_parses()
{
    return animationParses;
}

int model_image_builds()
{
    return imageBuilds;
}

int model_parses()
{
    return modelParses;
}

namespace
{
bool recipe_for(int model, const soldier& unit, int variant, model_image_recipe& r)
{
    if (variant < 0 || variant > 9) return false;
    // The digit is taken before variant 9 moves the counter on: that file wears the old one.
    const full_group* g = get_group(unit.group_slot);
    const group_row* row = g && Group_data_base ? Group_data_base->at(g->row()) : nullptr;
    r.digit = skin_digit(unit_model_flag && row, row ? row->word[17] : 0, skinCounter, model);
    r.path = model_file_path(model);
    if (variant > 0)
    {
        r.path.insert(r.path.size() - 4, 1, static_cast<char>('m' + variant - 1));
        if (variant == 9) ++skinCounter;
    }
    r.side = unit.side;
    r.patched = unit.kind == SOLDIER_MAN || unit.kind == SOLDIER_GUN;
    r.face = unit.kind == SOLDIER_MAN && variant == 9 ? 0 : unit.anim.face_variant;
    return true;
}

bool image_of(const model_image_recipe& r, std::vector<std::uint8_t>& image)
{
    image.clear();
    // Level-of-detail variants are optional: probed quietly.
    const std::vector<std::uint8_t>* bytes = cached_file_bytes(r.path);
    if (!bytes) return false;
    auto places = namePlaces.find(r.path);
    if (places == namePlaces.end())
    {
        ++nameScans;
        places = namePlaces.emplace(r.path, find_model_names(*bytes)).first;
    }
    ++imageBuilds;
    image = *bytes;
    if (r.patched) patch_model_image(image, places->second, r.side, r.digit, r.face);
    return true;
}
}  // namespace

bool read_model_file(int model, const soldier& unit, std::vector<std::uint8_t>& image, int variant)
{
    image.clear();
    model_image_recipe r;
    return recipe_for(model, unit, variant, r) && image_of(r, image);
}

// --- the unit's set ---

unit_model_set::~unit_model_set()
{
    release();
}

void unit_model_set::release()
{
    for (ClumpWrapperClass*& w : wrappers)
    {
        if (w && wrapper_alive(w))
        {
            w->RemoveFromWorld();
            delete w;
        }
        w = nullptr;
    }
    loaded_model = second_model = 0;
    loaded_animation = loaded_row = -1;
    bone_count = 0;
    weapon_node = -1;
}

kit::Hierarchy* unit_model_set::hierarchy(int index) const
{
    if (index < 0 || index > 2 || !wrappers[index]) return nullptr;
    return wrappers[index]->GetHierarchy();
}

unit_model_set& soldier::model_set()
{
    if (!models) models = std::make_unique<unit_model_set>();
    return *models;
}

ClumpWrapperClass* soldier::current_wrapper() const
{
    if (!models) return nullptr;
    ClumpWrapperClass* w = models->wrappers[model_index & 1];
    return (w && w->GetClump()) ? w : nullptr;
}

int soldier::model_number_for(const anim_record& row) const
{
    const int word = row.word[anim_record::kModel];
    if (word > 1000) return word;
    if (kind == SOLDIER_MAN)
    {
        if (anim_weapon_id > 1000) return anim_weapon_id;
        return side == 1 ? 12001 : 1001;
    }
    if (const vehicle* v = get_vehicle())
    {
        const int w10 = v->row.word[vehicle_row::kAnimationBase];
        if (w10 >= 0 && w10 < kAnimationCapacity) return animation_index[static_cast<std::size_t>(w10)];
    }
    return kFallbackModelNumber;
}

std::int32_t shown_animation_row(const soldier& unit, std::int32_t number)
{
    if (unit.kind != SOLDIER_VEHICLE) return number;
    const vehicle* v = unit.get_vehicle();
    if (!v) return number;
    if (v->knocked_out_model != -1) return v->knocked_out_model;
    if (v->damaged_model != -1 && number - v->row.word[vehicle_row::kAnimationBase] != 11)
        return v->damaged_model;
    return number;
}

void soldier::prepare_animation(std::int32_t number)
{
    unit_model_set& set = model_set();
    const std::int32_t shown = shown_animation_row(*this, number);
    if (number == set.loaded_animation && shown == set.loaded_row && current_wrapper()) return;
    const anim_record* row = animation_record_for(shown);
    static const anim_record empty{};
    if (!row) row = &empty;
    anim.start_mode = row->word[anim_record::kStartMode];
    int model = -1;
    if (row->word[anim_record::kChain] != -1 && row->word[anim_record::kChain] != 0)
    {
        if (row->word[anim_record::kModel] > 1000) model = model_number_for(*row);
        // Chains that loop in the data end after a bounded walk.
        for (int links = 0; links < kMaxChainLinks; ++links)
        {
            const int next = row->word[anim_record::kChain];
            if (next == -1 || next == 0) break;
            const anim_record* r = animation_record_for(next);
            if (!r || r == row) break;
            row = r;
        }
    }
    if (model < 0) model = model_number_for(*row);
    load_unit_model(number, model, *row);
    if (row->word[anim_record::kModel] == 2)
        load_second_model(number, kSecondModelNumber);
    else if (set.wrappers[2] && wrapper_alive(set.wrappers[2]) && set.wrappers[2]->GetClump())
    {
        set.wrappers[2]->Unload();
        set.second_model = 0;
    }
}

void soldier::load_unit_model(std::int32_t number, std::int32_t model, const anim_record& row)
{
    unit_model_set& set = model_set();
    const bool vehicleUnit = kind == SOLDIER_VEHICLE;
    // A damaged or wrecked vehicle plays its look's own animation file, made for that model.
    const std::int32_t shown = shown_animation_row(*this, number);
    const std::string animationPath = animation_file_path(shown, kind != SOLDIER_MAN);
    ClumpWrapperClass* current = current_wrapper();
    // A change poses the new model or animation at once (in the wrapper), on the root the
    // last advance left: that advance's pose goes first.
    if (current && model == set.loaded_model)
    {
        if (number == set.loaded_animation && shown == set.loaded_row) return;
        pose_unit_models(*this);
        if (load_animation_bytes(*current, animationPath, kFallbackAnimation)) ++set.animation_loads;
    }
    else
    {
        pose_unit_models(*this);
        const bool ownFile = (kind == SOLDIER_MAN && crew_role == 0) || kind == SOLDIER_GUN;
        bool fromImage = false;
        const kit::Clump* own = ownFile ? prepared_model_of(model, *this, 0, fromImage) : nullptr;
        const std::string path = vehicleUnit || kind == SOLDIER_GUN || is_vehicle_number(model)
                                     ? "models\\vehicle\\" + std::to_string(model) + ".dff"
                                     : "models\\unit_dff\\" + std::to_string(model) + ".dff";
        // Swap: the idle wrapper takes the new model.
        if (current) current->Unload();
        model_index = (model_index + 1) & 1;
        ClumpWrapperClass*& slotRef = set.wrappers[model_index];
        if (slotRef && !wrapper_alive(slotRef)) slotRef = nullptr;
        if (!slotRef) slotRef = new ClumpWrapperClass;
        ClumpWrapperClass& w = *slotRef;
        bool loaded = false;
        if (crew_role == 0 || kind != SOLDIER_MAN)
        {
            if (fromImage)
                loaded = load_parsed_model(w, own);
            else if (const auto* b = file_or_note(path, false))
                loaded = load_model_bytes(w, *b);
        }
        if (loaded && fromImage && kind == SOLDIER_MAN) attach_levels_of_detail(w.GetClump(), model, *this);
        if (!loaded)
        {
            model = kFallbackModelNumber;
            if (const auto* b = file_or_note(kFallbackModel, false)) loaded = load_model_bytes(w, *b);
        }
        if (!loaded) return;
        ++set.model_loads;
        const bool animated = load_animation_bytes(
            w, model == kFallbackModelNumber ? std::string(kFallbackAnimation) : animationPath,
            kFallbackAnimation);
        if (!animated) return;  // the model is read again next time
        ++set.animation_loads;
        set.loaded_model = model;
        // The parts are read afresh from every model the unit takes.
        if (kind != SOLDIER_MAN)
            if (vehicle* v = get_vehicle()) v->setup_model_parts(v->slot, w.GetClump());
    }
    // Timing of the new animation.
    kit::Hierarchy* h = set.hierarchy(model_index & 1);
    kit::Animation* a = h ? kit::HierarchyGetCurrentAnim(h) : nullptr;
    set.duration = a ? a->duration : 0.0f;
    const int frames = std::max(1, row.word[anim_record::kFrameCount]);
    set.time_per_frame = set.duration / static_cast<float>(frames);
    set.loaded_animation = number;
    set.loaded_row = shown;
    if (h && a && anim.start_mode != 1) kit::HierarchySubAnimTime(h, a->duration);
    anim.find_weapon_bone(h, *this);
}

void soldier::load_second_model(std::int32_t number, std::int32_t model)
{
    pose_unit_models(*this);
    unit_model_set& set = model_set();
    ClumpWrapperClass*& slotRef = set.wrappers[2];
    if (slotRef && !wrapper_alive(slotRef)) slotRef = nullptr;
    if (!slotRef) slotRef = new ClumpWrapperClass;
    ClumpWrapperClass& w = *slotRef;
    if (!w.GetClump() || set.second_model != model)
    {
        const std::string path =
            std::string(kind == SOLDIER_MAN ? "models\\unit_dff\\" : "models\\vehicle\\") +
            std::to_string(model) + ".dff";
        bool loaded = false;
        if (const auto* b = file_or_note(path, false)) loaded = load_model_bytes(w, *b);
        if (!loaded)
        {
            model = kSecondFallbackNumber;
            if (const auto* b = file_or_note("models\\22002.dff", false)) loaded = load_model_bytes(w, *b);
        }
        if (!loaded) return;
        set.second_model = model;
    }
    std::string animationPath = animation_file_path(number, kind != SOLDIER_MAN);
    if (animationPath != kFallbackAnimation) animationPath.insert(animationPath.size() - 4, "b");
    load_animation_bytes(w, animationPath, "models\\22002.anm");
}

void unit_animation::find_weapon_bone(kit::Hierarchy* h, soldier& unit) const
{
    unit_model_set& set = unit.model_set();
    set.bone_count = h ? std::min(kit::HierarchyNodeCount(h), 35) : 0;
    set.weapon_node = -1;
    if (unit.kind == SOLDIER_MAN && unit.crew_role == 0)
        set.weapon_node = weapon_bone(unit.anim_weapon_class, set.bone_count);
}

void soldier::release_models()
{
    if (models) models->release();
    model_index = 0;
}

// --- posing ---

namespace
{
void scale_node(kit::Hierarchy* h, int node, float s)
{
    if (kit::Matrix* m = kit::HierarchyGetMatrix(h, node))
    {
        const kit::Matrix scale = kit::MatrixScale({s, s, s});
        kit::MatrixMultiply(*m, scale, *m);
    }
}
}  // namespace

void soldier::rewind_models()
{
    ClumpWrapperClass* w = current_wrapper();
    if (!w) return;
    ClumpWrapperClass* second = models->wrappers[2];
    for (ClumpWrapperClass* each : {w, second})
        if (kit::Hierarchy* h = each ? each->GetHierarchy() : nullptr)
            if (kit::Animation* a = kit::HierarchyGetCurrentAnim(h)) kit::HierarchySetCurrentAnim(h, a);
}

void soldier::advance_models(float seconds)
{
    anim.applied_frame = anim.frame_counter;
    ClumpWrapperClass* w = current_wrapper();
    if (!w) return;
    w->SetPosition({position.x, position.y, position.z});
    w->SetHeading(heading);
    w->SetPitch(model_pitch);
    w->SetRoll(model_roll);
    unit_pose_inputs& p = models->pose;
    kit::World* world = EnvironmentWorld();
    const kit::V3 origin = world ? kit::WorldOrigin(world) : kit::V3{0, 0, 0};
    p.wrapper = w;
    p.roll = w->GetRoll();
    p.pitch = w->GetPitch();
    p.heading = heading;
    p.translation = {position.x + origin.x, position.y + origin.y, position.z + origin.z};
    p.animated = p.second = false;
    p.hide_node = p.flash_node = -1;
    p.due = true;
    ++models->advances;
    kit::Hierarchy* h = w->GetHierarchy();
    if (h && kit::HierarchyGetCurrentAnim(h))
    {
        // The clocks and the flash's draw from the kit's generator belong to the tick; the
        // matrices wait until a bone is read or the model is drawn.
        if (seconds > 0.0f) kit::HierarchyAddAnimTime(h, seconds);
        p.animated = true;
        if (kind == SOLDIER_MAN) weapon_bone_scales(h, *this, p);
        if (models->wrappers[2])
            if (kit::Hierarchy* second = models->wrappers[2]->GetHierarchy())
                if (kit::HierarchyGetCurrentAnim(second))
                {
                    if (seconds > 0.0f) kit::HierarchyAddAnimTime(second, seconds);
                    p.second = true;
                }
    }
    // Vehicles and guns turn and roll their parts on the posed frames in the tick.
    if (kind != SOLDIER_MAN) pose_unit_models(*this);
}

void pose_unit_models(const soldier& unit)
{
    if (!unit.models || !unit.models->pose.due) return;
    unit_pose_inputs& p = unit.models->pose;
    p.due = false;
    ClumpWrapperClass* w = unit.current_wrapper();
    // A wrapper swapped out since has nothing to show.
    if (!w || w != p.wrapper) return;
    ++unit.models->poses;
    lay_root_frame(w->GetClump()->GetFrame(), p);
    if (!p.animated) return;
    if (kit::Hierarchy* h = w->GetHierarchy())
    {
        kit::HierarchyUpdateMatrices(h);
        if (p.hide_node >= 0) scale_node(h, p.hide_node, 0.0f);
        if (p.flash_node >= 0) scale_node(h, p.flash_node, p.flash_scale);
    }
    if (p.second && unit.models->wrappers[2])
        if (kit::Hierarchy* second = unit.models->wrappers[2]->GetHierarchy())
            if (kit::HierarchyGetCurrentAnim(second)) kit::HierarchyUpdateMatrices(second);
}

bool soldier::frame_position(world_point& out, const anim_record* /*record*/, int frame) const
{
    // Without a posed model (or a frame it has): the eye point.
    out = position;
    out.y += eye_height[std::clamp(stance, 0, 2)];
    pose_unit_models(*this);
    const ClumpWrapperClass* w = current_wrapper();
    kit::Hierarchy* h = w ? w->GetHierarchy() : nullptr;
    if (!h || !kit::HierarchyGetCurrentAnim(h) || frame < 0 ||
        frame >= std::min(kit::HierarchyNodeCount(h), 35))
        return false;
    const kit::Matrix* m = kit::HierarchyGetMatrix(h, frame);
    if (!m) return false;
    // Posed world matrices carry the world's origin (see advance_models).
    kit::World* world = EnvironmentWorld();
    const kit::V3 origin = world ? kit::WorldOrigin(world) : kit::V3{0, 0, 0};
    const world_point p{m->pos.x - origin.x, m->pos.y - origin.y, m->pos.z - origin.z};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    out = p;
    return true;
}

void lay_root_frame(kit::Frame* f, const unit_pose_inputs& p)
{
    if (!f) return;
    constexpr float kDegrees = 57.2957795f;
    kit::FrameRotate(f, {0, 0, 1}, p.roll * kDegrees, kit::Combine::Replace);
    kit::FrameRotate(f, {1, 0, 0}, p.pitch * kDegrees, kit::Combine::PostConcat);
    kit::FrameRotate(f, {0, -1, 0}, p.heading * kDegrees + 180.0f, kit::Combine::PostConcat);
    kit::FrameTranslate(f, p.translation, kit::Combine::PostConcat);
    kit::FrameUpdate(f);
}

void weapon_bone_scales(kit::Hierarchy* h, const soldier& unit, unit_pose_inputs& out)
{
    out.hide_node = out.flash_node = -1;
    out.flash_scale = 0.0f;
    if (!h) return;
    const int nodes = std::min(kit::HierarchyNodeCount(h), 35);
    const int weaponNode = weapon_bone(unit.anim_weapon_class, nodes);
    if (unit.surrender_marker == 6 && weaponNode >= 0) out.hide_node = weaponNode;
    out.flash_node = flash_bone(unit.anim_weapon_class, nodes);
    const anim_record* rec = animation_record_for(unit.anim.current_animation);
    const int modelWord = rec ? rec->word[anim_record::kModel] : 0;
    if (!rec || modelWord == 0 || modelWord == 2) return;
    // Posing only shows the flash: the shot itself is spent in the tick (fire control). Its
    // size is drawn here, in the tick, whether the model is posed later or not at all.
    const int eventFrame = rec->word[anim_record::kEventFrame];
    if (flash_shown(unit.anim.frame_counter, eventFrame, rec->word[anim_record::kValue], modelWord))
        out.flash_scale = static_cast<float>(kit::Random() % 50u) * 0.01f + 0.75f;
}

bool unit_animation::update_weapon_bones(kit::Hierarchy* h, const soldier& unit) const
{
    if (!h) return false;
    unit_pose_inputs p;
    weapon_bone_scales(h, unit, p);
    if (p.hide_node >= 0) scale_node(h, p.hide_node, 0.0f);
    if (p.flash_node >= 0) scale_node(h, p.flash_node, p.flash_scale);
    const anim_record* rec = animation_record_for(unit.anim.current_animation);
    const int modelWord = rec ? rec->word[anim_record::kModel] : 0;
    return rec && modelWord != 0 && modelWord != 2 &&
           unit.anim.frame_counter == rec->word[anim_record::kEventFrame];
}
