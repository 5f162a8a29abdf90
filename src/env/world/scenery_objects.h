#pragma once
// The world file's placed models: props (chunk 29), decorative models that
// nothing collides with, and buildings (chunk 21), models of collision type
// building in a table of at most 50. Both chunks hold a count and 117-byte
// placed-model records whose name, from its eighth character on, is a plain
// file name in the kind's model folder.
//
// Reading fails whole (nothing placed) when the body does not hold exactly
// the count's records; a record whose name is not a plain name is skipped
// with a debug line. Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "env/world/clump_wrapper.h"

class FileStream;

struct PlacedModelRecord
{
    static constexpr std::int32_t kSize = 117;
    std::string name;  // as stored, terminated at 79
    float heading = 0;
    kit::V3 position;
};

// The model path: `folder` + name from its eighth character on; false (and a
// debug line) for a name shorter than 7 or a rest that is not a plain name.
bool PlacedModelPath(const std::string& name, const char* folder, std::string& out);
// A chunk 21 / 29 body: count and records, exactly filling the body; false otherwise.
bool ReadPlacedModels(FileStream& stream, std::int64_t bodyEnd, std::vector<PlacedModelRecord>& out);
bool ParsePlacedModels(const std::uint8_t* body, std::int64_t size, std::vector<PlacedModelRecord>& out);

class SceneryProp : public ClumpWrapperClass
{
public:
    SceneryProp* nextProp = nullptr;
};

class SceneryObjectList
{
public:
    // Loads the model without collision, type mask 0, at the position and heading.
    static bool AddProp(const std::string& path, const kit::V3& position, float heading);
    static void Clear();
    static SceneryProp* First();
    // Chunk 29: each record at "models\brolts_objects\" + name[7:], y - 0.1.
    static bool ReadChunk(FileStream& stream, std::int64_t bodyEnd);
};

// A placed building as the world file gives it; the battle's building logic
// takes these (index = the building id of the terrain-logic cells).
struct WorldBuilding
{
    ClumpWrapperClass* model = nullptr;  // owned by the table
    std::int32_t index = 0;
    kit::V3 position;  // raised by 0.36
    float heading = 0;
    float floorHeight = 0;  // position y + 0.2
    float damage = 0;
    std::int32_t damageStage = 0;
};

class BuildingTable
{
public:
    static constexpr int kMaxBuildings = 50;
    static constexpr const char* kFallbackModel = "models\\buildings\\house01.dff";
    // Chunk 21: the first 50 records are placed (the rest read and dropped).
    static bool ReadChunk(FileStream& stream, std::int64_t bodyEnd);
    static bool Place(const std::vector<PlacedModelRecord>& records);
    static void Clear();
    static std::int32_t Count();
    // Null for a bad index or a skipped record.
    static WorldBuilding* Get(std::int32_t index);
};
