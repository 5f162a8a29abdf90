#pragma once
// The two per-battle tables of animated models: explosion debris and the
// flags on the scenario's victory locations. The battle set-up makes new
// tables for every battle; the frame step advances them every tick.
//
// The holders of the victory locations are simulation state (the block map
// decides them); the flag and debris models are presentation. Until the
// model wrapper exists the tables keep the file names a model would load from
// and whether it is loaded; nothing is drawn.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scenario/world_point.h"

class ParserClass;

// Explosions throw debris (the console's "rocks" switch).
extern std::int32_t ExplosionDebris;

class debris_table
{
public:
    static constexpr int kRecords = 30;
    static constexpr int kImages = 5;
    static constexpr float kDuration = 2.01f;

    struct record
    {
        world_point position;
        float size = 0.0f;
        float elapsed = 0.0f;
        float duration = 0.0f;
        int model = -1;
        int animation = -1;
        float scale = 0.0f;  // the model frame's last uniform scale
        bool active = false;
    };

    // Preloads the five models and animations ("models\\vflags\\exp_debree_0N").
    debris_table();
    debris_table(const debris_table&) = delete;
    debris_table& operator=(const debris_table&) = delete;

    // Reads the ten files; a missing file leaves its image empty.
    void preload();
    // Starts the first inactive record; false when all are active, an index is
    // outside 0-4 or its image is empty (the record then stays inactive).
    bool spawn_debris(const world_point& point, float size, int model, int animation);
    // One tick of `seconds`: each active record ages and stops at its duration.
    void update_debris(float seconds);
    void stop(int index);
    int active_count() const;

    std::array<record, kRecords> records;
    // Whole-file images, kept zero-padded by 20 bytes past the file's end.
    std::array<std::vector<std::uint8_t>, kImages> model_images;
    std::array<std::vector<std::uint8_t>, kImages> animation_images;
};

// What the victory-location table needs of the battle's block map.
class victory_block_access
{
public:
    virtual ~victory_block_access() = default;
    virtual int block_count() const = 0;
    // The block under the centre of sector (x, z) of the strategic sector map,
    // the block whose owner decides the sector's holder; -1 when there is none.
    // `centre` gets the block's centre on the ground plane (y 0).
    virtual int sector_block(int x, int z, world_point& centre) const = 0;
    virtual void set_block_owner(int block, int side) = 0;
    // The owner of the block from the units standing in it.
    virtual int evaluate_block_owner(int block) = 0;
};

class victory_location_table
{
public:
    static constexpr int kRecords = 40;
    static constexpr int kSectors = 36;
    static constexpr float kFlagScale = 1.3f;
    static constexpr float kHeadingStep = 0.02f;

    struct record
    {
        world_point position;
        int sector_x = 0, sector_z = 0;
        std::int32_t points = -1;
        std::int32_t holder = -1;
        std::int32_t shown_holder = -1;
        float heading = 0.0f;
        int block = -1;
        std::string flag_model;  // the files the flag was last loaded from
        std::string flag_animation;
        float scale = 0.0f;
        float animation_time = 0.0f;
    };

    // Headings drawn from the kit's generator (one draw per record).
    victory_location_table();

    // NUM_VLOCS (at most 40) VLOC_i sections: sector coordinates (whole parts,
    // 0-35; others skip the location), holder from the sector map, points.
    void read(ParserClass& parser);
    // Block indices and owners, world positions on the ground, the flags: each
    // flag stands on the block that decides its holder. Without blocks (null)
    // the owners are not written and a sector is taken as 10 units square.
    void place(victory_block_access* blocks);
    // One tick: while running the holders follow the block map; the flags turn.
    void update_victory_locations(bool running, float seconds, victory_block_access* blocks, int localSide);

    // "models\\vflags\\vflag_" + shown holder (0, 1, else 2) + (points > 2 ? "1" : "0").
    static std::string flag_name(int shownHolder, int points);
    void load_flags();

    int count = 0;
    std::array<record, kRecords> records;
};
