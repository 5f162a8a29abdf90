/*
 * Turns two world-file chunk bodies into models standing in the world. Both kinds pass through one
 * reader, which checks the whole body before it yields records; props then go onto a linked list
 * and buildings into a fixed table of slots. The list head, the table and its count are file-level
 * state behind static methods. Reading buildings replaces the previous set, while reading props
 * adds to the list, so a fresh list needs a Clear first.
 */
#include "env/world/scenery_objects.h"

#include <cstring>
#include <memory>

#include "env/world/world_file.h"
#include "platform/sys/diag.h"
#include "platform/sys/path.h"

namespace
{
// Head of a singly linked list that owns its props; Clear deletes them.
SceneryProp* propHead = nullptr;
// A slot below buildingCount is null when its record's name was refused.
std::array<std::unique_ptr<WorldBuilding>, BuildingTable::kMaxBuildings> buildings;
std::int32_t buildingCount = 0;
// Limits a body to 4 + 100000 * 117 = 11700004 bytes before a buffer is allocated for it.
constexpr std::int64_t kMaxRecords = 100000;
}  // namespace

bool PlacedModelPath(const std::string& name, const char* folder, std::string& out)
{
    if (name.size() < 7 || !sys::IsPlainName(std::string_view(name).substr(7), false, 72))
    {
        sys::DebugOut("PlacedModelPath() - Skipping model name \"" + name + "\"\n");
        return false;
    }
    out = std::string(folder) + name.substr(7);
    return true;
}

bool ParsePlacedModels(const std::uint8_t* body, std::int64_t size, std::vector<PlacedModelRecord>& out)
{
    if (!body || size < 4) return false;
    std::int32_t count;
    std::memcpy(&count, body, 4);
    // The product is taken in 64 bits and must match exactly: 2 records need 4 + 2 * 117 = 238
    // bytes.
    if (count < 0 || count > kMaxRecords || 4 + std::int64_t{count} * PlacedModelRecord::kSize != size)
        return false;
    std::vector<PlacedModelRecord> records(static_cast<std::size_t>(count));
    const std::uint8_t* p = body + 4;
    for (PlacedModelRecord& r : records)
    {
        // The name ends at its first zero, and the added terminator covers a field that has none.
        // The numbers are copied bytewise because offsets such as 105 are not aligned for a float.
        char name[80];
        std::memcpy(name, p, 79);
        name[79] = 0;
        r.name = name;
        std::memcpy(&r.heading, p + 80, 4);
        std::memcpy(&r.position.x, p + 105, 4);
        std::memcpy(&r.position.y, p + 109, 4);
        std::memcpy(&r.position.z, p + 113, 4);
        p += PlacedModelRecord::kSize;
    }
    // Output changes only here, so a refused body leaves the caller's records as they were.
    out = std::move(records);
    return true;
}

bool ReadPlacedModels(FileStream& stream, std::int64_t bodyEnd, std::vector<PlacedModelRecord>& out)
{
    const std::int64_t size = bodyEnd - stream.Tell();
    if (size < 4 || size > 4 + kMaxRecords * PlacedModelRecord::kSize) return false;
    std::vector<std::uint8_t> body(static_cast<std::size_t>(size));
    if (!stream.Read(body.data(), body.size())) return false;
    return ParsePlacedModels(body.data(), size, out);
}

bool SceneryObjectList::AddProp(const std::string& path, const kit::V3& position, float heading)
{
    auto* prop = new SceneryProp();
    if (!prop->Load(path, ClumpLoadMode::NoCollision))
    {
        delete prop;
        return false;
    }
    prop->type = 0;
    prop->SetPosition(position);
    prop->SetHeading(heading);
    // Each new prop goes in front, so First() gives the last one added.
    prop->nextProp = propHead;
    propHead = prop;
    return true;
}

void SceneryObjectList::Clear()
{
    while (propHead)
    {
        SceneryProp* p = propHead;
        // The link must be read before the prop that holds it is deleted.
        propHead = p->nextProp;
        delete p;
    }
}

SceneryProp* SceneryObjectList::First()
{
    return propHead;
}

bool SceneryObjectList::ReadChunk(FileStream& stream, std::int64_t bodyEnd)
{
    std::vector<PlacedModelRecord> records;
    if (!ReadPlacedModels(stream, bodyEnd, records)) return false;
    for (const PlacedModelRecord& r : records)
    {
        std::string path;
        if (!PlacedModelPath(r.name, "models\\brolts_objects\\", path)) continue;
        kit::V3 p = r.position;
        p.y -= 0.1f;
        // A model that does not load is left out and the rest still go in; the return value speaks
        // only for reading the chunk.
        AddProp(path, p, r.heading);
    }
    return true;
}

bool BuildingTable::ReadChunk(FileStream& stream, std::int64_t bodyEnd)
{
    std::vector<PlacedModelRecord> records;
    // Reading comes before Place clears the table, so a bad chunk leaves the standing buildings
    // alone.
    if (!ReadPlacedModels(stream, bodyEnd, records)) return false;
    return Place(records);
}

bool BuildingTable::Place(const std::vector<PlacedModelRecord>& records)
{
    Clear();
    const int n = static_cast<int>(std::min<std::size_t>(records.size(), kMaxBuildings));
    if (records.size() > static_cast<std::size_t>(kMaxBuildings))
        sys::DebugOut("BuildingTable::Place() - " + std::to_string(records.size()) +
                      " buildings in the world file; placing the first 50\n");
    // Counts records, not buildings: with 3 records and the second refused, Count() is 3 and
    // Get(1) is null. Slots are not closed up, so an index stays the record's place in the file.
    buildingCount = n;
    for (int i = 0; i < n; ++i)
    {
        const PlacedModelRecord& r = records[static_cast<std::size_t>(i)];
        std::string path;
        if (!PlacedModelPath(r.name, "models\\Buildings\\", path)) continue;
        auto b = std::make_unique<WorldBuilding>();
        b->index = i;
        b->model = new ClumpWrapperClass();
        if (!b->model->Load(path, -1)) b->model->Load(kFallbackModel, -1);
        b->model->AddToWorld();
        b->position = r.position;
        b->position.y += 0.36f;
        // Built on the raised height: a stored y of 10 gives position 10.36 and floor 10.56.
        b->floorHeight = b->position.y + 0.2f;
        b->heading = r.heading;
        b->model->SetPosition(b->position);
        b->model->SetHeading(r.heading);
        b->model->type = CollisionType::Building;
        buildings[static_cast<std::size_t>(i)] = std::move(b);
    }
    return true;
}

void BuildingTable::Clear()
{
    for (auto& b : buildings)
    {
        // The record holds a plain pointer and has no destructor, so the model must be deleted
        // before the reset.
        if (b && b->model) delete b->model;
        b.reset();
    }
    buildingCount = 0;
}

std::int32_t BuildingTable::Count()
{
    return buildingCount;
}

WorldBuilding* BuildingTable::Get(std::int32_t index)
{
    if (index < 0 || index >= buildingCount) return nullptr;
    return buildings[static_cast<std::size_t>(index)].get();
}
