#pragma once
// The element type of every 2.5-unit terrain cell (world-file chunk 13), and
// the element-type table of "3D_Elements.txt" reloaded at every refill.
// Cell (c, r) covers x in [origin.x + 2.5 c, + 2.5), z likewise.

#include <cstdint>
#include <string>
#include <vector>

class FileStream;

class TerrainLogicGrid
{
public:
    static constexpr float kCellSize = 2.5f;
    static constexpr std::uint8_t kNone = 255;
    static constexpr std::uint8_t kRefill = 128;
    static constexpr int kElementTypes = 256;
    static constexpr int kElementValues = 51;

    struct ElementType
    {
        std::int32_t id = -1;
        char name[50] = {};
        std::int32_t values[kElementValues];
        ElementType()
        {
            for (auto& v : values) v = -1;
        }
    };

    TerrainLogicGrid() = default;
    TerrainLogicGrid(const TerrainLogicGrid&) = delete;
    TerrainLogicGrid& operator=(const TerrainLogicGrid&) = delete;

    // Every cell type 128 (bytes 1-3 zero), then the element table. False (the
    // old grid kept) for sizes below 1 or past 4096 x 4096.
    bool Create(std::int32_t width, std::int32_t height, float ox, float oy, float oz);
    // Chunk 13's body; every byte before `limit`. A body that does not fit keeps the previous grid.
    bool ReadChunk(FileStream& stream, std::int64_t limit);
    // The 4-byte cell, or null outside the grid.
    std::uint8_t* GetCell(std::int32_t column, std::int32_t row);
    const std::uint8_t* GetCell(std::int32_t column, std::int32_t row) const;
    // Byte 0 of the cell, kNone outside the grid.
    std::uint8_t GetElementType(std::int32_t column, std::int32_t row) const;

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    float OriginX() const { return origin_[0]; }
    float OriginY() const { return origin_[1]; }
    float OriginZ() const { return origin_[2]; }
    const ElementType& Element(int i) const { return elements_[i]; }

    // Reads the element table from "3D_Elements.txt" in the working folder
    // (kept as it was when the file does not open).
    void LoadElementTable();
    // The same from text (tests).
    void ParseElementTable(const std::string& text);

private:
    std::vector<std::uint8_t> cells_;
    std::int32_t width_ = 0, height_ = 0;
    float origin_[3] = {};
    ElementType elements_[kElementTypes];
};
