// The model parts of a gun or vehicle, found by the text tags of its frames.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/kit/frame.h"
#include "platform/kit/model.h"
#include "platform/kit/random.h"
#include "platform/kit/world.h"
#include "scenario/scenario.h"
#include "scenario/soldier.h"
#include "sim/vehicle.h"

// Splits on blanks, tabs and line ends. The index runs one step past the text and reads a blank
// there, which closes the last token: "1 2.5" gives "1" and "2.5". Null text gives an empty list,
// and both the length read and the token count are capped.
std::vector<std::string> tag_tokens(const char* text)
{
    std::vector<std::string> out;
    if (!text) return out;
    const std::size_t n = strnlen(text, kMaxTagText);
    std::string cur;
    for (std::size_t i = 0; i <= n && static_cast<int>(out.size()) < kMaxTagTokens; ++i)
    {
        const char c = i < n ? text[i] : ' ';
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        }
        else
            cur += c;
    }
    return out;
}

// Stops at the first character that is not a digit: "12a" gives 12, "2.5" gives 2 and "abc" gives
// 0. A word that is no number thus comes out as tag 0, which the tag readers ignore.
int tag_int(const std::string& token)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) negative = token[i++] == '-';
    long long v = 0;
    // Capped after each digit, so a long run of digits cannot overflow and the result fits an int.
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        v = std::min<long long>(v * 10 + (token[i] - '0'), 1000000000LL);
    return static_cast<int>(negative ? -v : v);
}

float tag_real(const std::string& token)
{
    char* end = nullptr;
    const float v = std::strtof(token.c_str(), &end);
    // strtof yields 0 when there is no number, but it accepts "nan" and overflows to infinity;
    // both become 0 here.
    return std::isfinite(v) ? v : 0.0f;
}

namespace
{
// Calls `tag(tokens, i)` for each token; it returns how many parameters it took.
template <class F>
void for_frame_tags(kit::Frame* f, F&& tag)
{
    const int arrays = kit::FrameUserDataCount(f);
    for (int a = 0; a < arrays; ++a)
    {
        if (!kit::FrameUserDataIsText(f, a)) continue;
        const std::vector<std::string> tokens = tag_tokens(kit::FrameUserDataText(f, a, a));
        if (tokens.empty()) return;
        // The loop's own step comes on top of the count returned. In "100 30 40 200" tag 100 takes
        // two parameters, so i goes from 0 to 2 and then 3, and 30 and 40 are not read as tags.
        for (std::size_t i = 0; i < tokens.size(); ++i) i += static_cast<std::size_t>(tag(tokens, i));
    }
}

kit::V3 world_position(kit::Frame* f)
{
    return f ? kit::FrameGetLTM(f).pos : kit::V3{0, 0, 0};
}
}  // namespace

void vehicle::reset_model_parts(int, model_tag_context& context)
{
    context = model_tag_context{};
    for (mount_part& p : mount_parts)
    {
        // finish_mount_parts writes the offset just for vehicle classes below 4 with a mount
        // frame, so in other cases the earlier offset has to survive the reset.
        const world_point keep = p.muzzle_offset;
        p = mount_part{};
        p.muzzle_offset = keep;
    }
    for (wheel_part& w : wheels) w = wheel_part{};
    std::fill(std::begin(crew_figures), std::end(crew_figures), nullptr);
    std::fill(std::begin(hidden_atomics), std::end(hidden_atomics), nullptr);
    turret_frame = muzzle_frame = nullptr;
    main_gun_length = 0.0f;
    crew_figure_count = wheel_count = 0;
}

// Skinned atomics count as crew figures without a look at their tags; the others are sorted by the
// tags of their frame. A frame can carry several tags, so one atomic may serve as mount and muzzle
// at once.
void vehicle::read_atomic_tags(kit::Atomic* atomic, model_tag_context& context)
{
    if (!atomic) return;
    constexpr int kCrewSlots = 100;
    constexpr int kWheelSlots = 30;
    if (kit::GeometryHasSkin(atomic->geometry))
    {
        // Extra figures beyond the table are left out.
        if (context.crew_count < kCrewSlots)
        {
            // Class 2 still counts the figure but leaves its entry null.
            if (row.word[vehicle_row::kVehicleClass] != 2) crew_figures[context.crew_count] = atomic;
            ++context.crew_count;
        }
        return;
    }
    kit::Frame* f = atomic->frame;
    if (!f) return;
    for_frame_tags(f,
                   [&](const std::vector<std::string>& t, std::size_t i) -> int
                   {
                       const int tag = tag_int(t[i]);
                       const bool p1 = i + 1 < t.size(), p2 = i + 2 < t.size();
                       if (tag == 1 || tag == 2)
                       {
                           // The parameter is skipped even when the table is full, or a roll
                           // length such as 2 would be read as a wheel tag.
                           if (context.wheel_count >= kWheelSlots) return p1 ? 1 : 0;
                           wheel_part& w = wheels[context.wheel_count++];
                           w.side = tag;
                           w.frame = f;
                           w.angle = static_cast<float>(kit::Random() % 360u);
                           if (p1) w.roll_length = tag_real(t[i + 1]);
                           return p1 ? 1 : 0;
                       }
                       if ((tag >= 100 && tag <= 103) || (tag >= 105 && tag <= 108))
                       {
                           if (tag == 100) turret_frame = f;
                           const int k = tag <= 103 ? 1 : 0;
                           // Tags 100 to 103 are kind 1 and 105 to 108 kind 0, so 107 becomes kind
                           // 0, mount 2. Arc numbers missing from the text leave the context's
                           // defaults in place.
                           const int m = tag - (k == 1 ? 100 : 105);
                           context.mount_frame[k][m] = f;
                           if (p1) context.arc[k][m][0] = tag_int(t[i + 1]);
                           if (p2) context.arc[k][m][1] = tag_int(t[i + 2]);
                           return p2 ? 2 : (p1 ? 1 : 0);
                       }
                       if (tag == 200 || tag == 300) muzzle_frame = f;
                       if (tag >= 1500 && tag <= 1569 && context.crew_count < kCrewSlots)
                           crew_figures[context.crew_count++] = atomic;
                       if (tag == 2000) hidden_atomics[0] = atomic;
                       if (tag == 3000) hidden_atomics[1] = atomic;
                       return 0;
                   });
}

// If two frames bear the same tag, the one walked later replaces the earlier, so a child wins over
// its parent.
void vehicle::read_barrel_tags(kit::Frame* frame, model_tag_context& context)
{
    if (!frame) return;
    // Parents before children, over the whole subtree.
    kit::FrameWalkDepthFirst(frame,
                             [&](kit::Frame* f)
                             {
                                 for_frame_tags(f,
                                                [&](const std::vector<std::string>& t, std::size_t i) -> int
                                                {
                                                    const int tag = tag_int(t[i]);
                                                    const bool p1 = i + 1 < t.size();
                                                    const int k = (tag >= 500 && tag <= 503)   ? 1
                                                                  : (tag >= 505 && tag <= 508) ? 0
                                                                                               : -1;
                                                    if (k < 0) return 0;
                                                    // Tag 502 becomes kind 1, slot 2, and tag 505
                                                    // becomes kind 0, slot 0.
                                                    const int slot = tag - (k == 1 ? 500 : 505);
                                                    context.barrel_frame[k][slot] = f;
                                                    if (p1) context.barrel_key[k][slot] = tag_int(t[i + 1]);
                                                    return p1 ? 1 : 0;
                                                });
                             });
}

// The barrel slot is not the mount number. The barrel goes to the first mount of its kind that
// carries the keyed weapon and has no barrel yet: if mounts 0 and 2 carry the same weapon, slot 0
// goes to mount 0 and slot 1 to mount 2.
void vehicle::assign_barrel(int weaponKey, int, int mountKind, int barrelSlot, model_tag_context& context)
{
    if ((mountKind != 0 && mountKind != 1) || barrelSlot < 0 || barrelSlot > 3) return;
    const int w = find_weapon_row(weaponKey);
    if (w < 0) return;
    for (int m = 0; m < 4; ++m)
    {
        const weapon_instance* inst = get_weapon_instance(weapon_at(mountKind, m));
        if (!inst || inst->weapon_row != w || context.mount_barrel[mountKind][m]) continue;
        context.mount_barrel[mountKind][m] = context.barrel_frame[mountKind][barrelSlot];
        return;
    }
}

void vehicle::finish_mount_parts(int, const model_tag_context& context)
{
    const bool isVehicle = row.word[vehicle_row::kVehicleClass] < 4;
    for (int k = 0; k < 2; ++k)
        for (int m = 0; m < 4; ++m)
        {
            mount_part& p = mount_parts[k * 4 + m];
            p.frame = context.mount_frame[k][m];
            p.barrel = context.mount_barrel[k][m];
            p.arc_low = context.arc[k][m][0];
            p.arc_high = context.arc[k][m][1];
            p.centre = row.word[140 + 3 * m];
            p.angle = 0.0f;
            // Arcs above 90 are cut to 89, except 360, which traverse_mounts takes as full
            // traverse in arc_low. So 120 becomes 89, while 90 stays 90.
            for (std::int32_t* a : {&p.arc_low, &p.arc_high})
                if (*a > 90 && *a != 360) *a = 89;
            if (isVehicle && p.frame)
            {
                // A part without a barrel fires from its own frame.
                const kit::V3 b = p.barrel ? world_position(p.barrel) : world_position(p.frame);
                const kit::V3 f = world_position(p.frame);
                // The gap between two world positions in the pose the model has at this moment;
                // without a barrel it is zero.
                p.muzzle_offset = {b.x - f.x, b.y - f.y, b.z - f.z};
            }
        }
}

// The steps build on each other: the reset clears the old tables, the atomics supply the mount
// frames and arcs, the child frames supply the barrels, assign_barrel pairs them with mounts, and
// finish_mount_parts copies the result out of the temporary context. A null clump leaves the parts
// cleared and still returns 1.
int vehicle::setup_model_parts(int vehicleSlot, kit::Clump* clump)
{
    model_tag_context context;
    reset_model_parts(vehicleSlot, context);
    if (!clump) return 1;
    for (kit::Atomic* a : clump->Atomics()) read_atomic_tags(a, context);
    if (row.word[vehicle_row::kVehicleClass] < 4 && turret_frame) turret_flag = 1;
    if (kit::Frame* root = clump->GetFrame())
        kit::FrameForAllChildren(root,
                                 [&](kit::Frame* child)
                                 {
                                     read_barrel_tags(child, context);
                                     return true;
                                 });
    for (int i = 0; i < 4; ++i)
    {
        if (context.barrel_key[0][i] >= 0 && context.barrel_frame[0][i])
            assign_barrel(context.barrel_key[0][i], vehicleSlot, 0, i, context);
        if (context.barrel_key[1][i] >= 0 && context.barrel_frame[1][i])
            assign_barrel(context.barrel_key[1][i], vehicleSlot, 1, i, context);
    }
    if (muzzle_frame)
    {
        // With a turret the main gun is mount 0 of kind 1, otherwise mount 0 of kind 0. Its length
        // is the straight distance between barrel frame and muzzle: differences of 3, 0 and 4 give
        // 5. Without a muzzle frame or barrel it stays at the 0 set by the reset.
        kit::Frame* barrel = turret_flag ? context.mount_barrel[1][0] : context.mount_barrel[0][0];
        if (barrel)
        {
            const kit::V3 a = world_position(muzzle_frame), b = world_position(barrel);
            main_gun_length =
                std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
        }
    }
    finish_mount_parts(vehicleSlot, context);
    crew_figure_count = std::min(context.crew_count, static_cast<int>(std::size(crew_figures)));
    wheel_count = context.wheel_count;
    return 1;
}
