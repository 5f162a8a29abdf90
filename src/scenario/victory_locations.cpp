/*
 * Keeps two fixed tables for the battlefield: short-lived explosion debris, and the victory
 * locations with their flags. Debris images are loaded once at construction; a spawn takes a free
 * record, and updates release it when its time is up. Victory locations are read from the
 * scenario's parser, then placed on the ground and tied to a map block, and after that updated
 * with the battle. Placing needs the sectors and holders that reading stored, and updates ask for
 * an owner only where placing found a block. The flag's file names follow from the holder shown to
 * the local side and the point value.
 */
#include "scenario/victory_locations.h"

#include <cmath>

#include "platform/kit/random.h"
#include "platform/sys/file.h"
#include "sai/map_manager.h"
#include "scenario/battle_world.h"
#include "util/parser.h"

std::int32_t ExplosionDebris = 1;

namespace
{
constexpr float kTwoPi = 6.28318530718f;

// Reads debris model or animation `index` (0-4) whole; false leaves the image empty.
bool read_debris_file(int index, bool model, std::vector<std::uint8_t>& image)
{
    // Emptied before the read, because spawn_debris takes an empty image as the sign that the file
    // is not there.
    image.clear();
    const std::string path =
        "models\\vflags\\exp_debree_0" + std::to_string(index + 1) + (model ? ".dff" : ".anm");
    std::vector<std::uint8_t> bytes;
    if (!sys::ReadWholeFile(path, bytes)) return false;
    // The kit's memory reader may look 20 bytes past the end: keep them, zeroed.
    bytes.resize(bytes.size() + 20, 0);
    image = std::move(bytes);
    return true;
}
}  // namespace

// --- debris ---

debris_table::debris_table()
{
    preload();
}

void debris_table::preload()
{
    for (int n = 0; n < kImages; ++n)
    {
        // The results are ignored on purpose of the table's design: a failed read leaves that
        // image empty, and only spawns that need it are refused.
        read_debris_file(n, true, model_images[static_cast<std::size_t>(n)]);
        read_debris_file(n, false, animation_images[static_cast<std::size_t>(n)]);
    }
}

bool debris_table::spawn_debris(const world_point& point, float size, int model, int animation)
{
    if (model < 0 || model >= kImages || animation < 0 || animation >= kImages) return false;
    if (model_images[static_cast<std::size_t>(model)].empty() ||
        animation_images[static_cast<std::size_t>(animation)].empty())
        return false;
    // Takes the first idle record; with all of them active the spawn is dropped and false
    // returned, and no running debris is cut short.
    for (record& r : records)
    {
        if (r.active) continue;
        // Resets the elapsed time and scale of the record's last use; otherwise the new debris
        // could end on its first update.
        r = record{};
        r.position = point;
        r.model = model;
        r.animation = animation;
        r.size = size;
        r.duration = kDuration;
        r.active = true;
        return true;
    }
    return false;
}

void debris_table::update_debris(float seconds)
{
    for (int i = 0; i < kRecords; ++i)
    {
        record& r = records[static_cast<std::size_t>(i)];
        if (!r.active) continue;
        r.elapsed += seconds;
        // The scale is constant while the debris lives, an eighth of its size: size 4 gives 0.5.
        // Once the time is reached the record is freed for the next spawn.
        if (r.elapsed < r.duration)
            r.scale = r.size / 8.0f;
        else
            stop(i);
    }
}

void debris_table::stop(int index)
{
    if (index < 0 || index >= kRecords) return;
    records[static_cast<std::size_t>(index)].active = false;
}

int debris_table::active_count() const
{
    int n = 0;
    for (const record& r : records) n += r.active ? 1 : 0;
    return n;
}

// --- victory locations ---

victory_location_table::victory_location_table()
{
    for (record& r : records)
    {
        // Draws of 1-199 give a fraction of a turn: 2 is half a turn, 4 a quarter. Every record
        // draws, used or not, so building the table advances the shared random sequence by
        // kRecords steps.
        const std::uint32_t d = kit::Random() % 200u;
        // A draw of 0 would divide by zero: a whole turn is the same heading as none.
        r.heading = d == 0 ? 0.0f : kTwoPi / static_cast<float>(d);
    }
}

void victory_location_table::read(ParserClass& parser)
{
    // Zeroed first, so a missing file or section leaves an empty table. Entries are packed: if
    // VLOC_1 is skipped, VLOC_2 goes into record 1.
    count = 0;
    if (!parser.IsLoaded() || !parser.SelectSection("VICTORY_LOCATIONS")) return;
    const ParserValue* n = parser.FindValue("NUM_VLOCS");
    const int wanted = n ? std::min(n->integer, kRecords) : 0;
    for (int i = 0; i < wanted; ++i)
    {
        if (!parser.SelectSection("VLOC_" + std::to_string(i))) continue;
        const ParserValue* location = parser.FindValue("LOCATION");
        if (!location) continue;
        const float fx = location->vector.x, fz = location->vector.z;
        // Tested before the cast, since converting NaN or a value too large for int is undefined.
        // A location of 3.7 falls in sector 3.
        if (!(fx >= 0.0f && fx < kSectors && fz >= 0.0f && fz < kSectors)) continue;  // NaN fails too
        record& r = records[static_cast<std::size_t>(count)];
        r.sector_x = static_cast<int>(fx);
        r.sector_z = static_cast<int>(fz);
        r.holder = r.shown_holder = SAI::MapManager().GetSectorOwner(r.sector_x, r.sector_z);
        if (const ParserValue* p = parser.FindValue("POINT_VALUE")) r.points = p->integer;
        ++count;
    }
}

std::string victory_location_table::flag_name(int shownHolder, int points)
{
    // Any holder but 0 and 1 shows as 2, and the second digit tells whether the points exceed 2:
    // holder 1 with 3 points gives vflag_11, holder -1 with 2 points vflag_20.
    const int shown = (shownHolder == 0 || shownHolder == 1) ? shownHolder : 2;
    return "models\\vflags\\vflag_" + std::to_string(shown) + (points > 2 ? "1" : "0");
}

void victory_location_table::place(victory_block_access* blocks)
{
    for (int i = 0; i < count; ++i)
    {
        record& r = records[static_cast<std::size_t>(i)];
        r.block = -1;
        // Fallback position, the middle of a 10-unit sector: sector 4 gives 45. It stays when
        // there is no block access or the block index is out of range.
        r.position.x = static_cast<float>(r.sector_x) * 10.0f + 5.0f;
        r.position.z = static_cast<float>(r.sector_z) * 10.0f + 5.0f;
        if (blocks)
        {
            // Sectors are 10 units only on a 360-unit field: the block is the
            // one under the sector's centre, which the sector map reads too.
            world_point centre{};
            const int index = blocks->sector_block(r.sector_x, r.sector_z, centre);
            if (index >= 0 && index < blocks->block_count())
            {
                r.block = index;
                blocks->set_block_owner(index, r.holder);
                r.position.x = centre.x;
                r.position.z = centre.z;
            }
        }
        // Taken last, because the ground height must belong to the final x and z, which the
        // block's centre may have replaced.
        r.position.y = battle_ground_height(r.position.x, r.position.z) - 1.0f;
    }
    load_flags();
}

void victory_location_table::load_flags()
{
    for (int i = 0; i < count; ++i)
    {
        record& r = records[static_cast<std::size_t>(i)];
        const std::string name = flag_name(r.shown_holder, r.points);
        r.flag_model = name + ".dff";
        r.flag_animation = name + ".anm";
        r.animation_time = 0.0f;
    }
}

void victory_location_table::update_victory_locations(bool running, float seconds,
                                                      victory_block_access* blocks, int localSide)
{
    for (int i = 0; i < count; ++i)
    {
        record& r = records[static_cast<std::size_t>(i)];
        // While not running, or for a location without a block, the holder and flag stay as they
        // are; animation and heading below still advance.
        if (running && blocks && r.block >= 0 && r.block < blocks->block_count())
        {
            r.holder = blocks->evaluate_block_owner(r.block);
            // The flag shows a side only when the local side holds the place; the other side's
            // holding looks like nobody's. For local side 0, holder 0 shows 0 and holder 1 shows
            // 2; a negative local side sees 2 everywhere.
            const int shown = (r.holder == localSide && localSide >= 0) ? r.holder : 2;
            // Names and animation time are renewed only on a change; doing it at each update would
            // hold the animation at its start.
            if (shown != r.shown_holder)
            {
                r.shown_holder = shown;
                const std::string name = flag_name(shown, r.points);
                r.flag_model = name + ".dff";
                r.flag_animation = name + ".anm";
                r.animation_time = 0.0f;
            }
        }
        r.animation_time += seconds;
        r.scale = kFlagScale;
        // A fixed step per call, not scaled by seconds, so the turning speed follows the rate of
        // updates.
        r.heading += kHeadingStep;
    }
}
