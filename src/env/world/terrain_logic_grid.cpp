/*
 * Keeps a grid of four-byte terrain cells and a table of element types parsed from text. Create
 * fills a blank grid and reloads the table; ReadChunk checks and reads a stored grid, goes through
 * Create for the sizes and origin, then swaps in the stored cells. Lookups go through GetCell,
 * which does the bounds check for both overloads and for GetElementType.
 */
#include "env/world/terrain_logic_grid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "env/world/world_file.h"
#include "platform/sys/diag.h"
#include "platform/sys/file.h"

namespace
{
// At this limit the cells take 4096 * 4096 * 4 bytes, 64 MiB.
constexpr std::int32_t kMaxSide = 4096;
constexpr std::size_t kMaxLine = 998;

// One field: leading white space skipped, then up to a tab, a carriage return
// or the end; quotes toggle a mode in which tabs are kept, and are dropped.
std::string NextField(const std::string& line, std::size_t& pos)
{
    // Tabs are skipped here too, so two tabs in a row do not make an empty field. The tab that
    // ended the previous field is also passed this way.
    while (pos < line.size() &&
           (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\n' || line[pos] == '\r'))
        ++pos;
    std::string out;
    bool quoted = false;
    for (; pos < line.size(); ++pos)
    {
        const char c = line[pos];
        if (c == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == '\t' || c == '\r')) break;
        out += c;
    }
    return out;
}
}  // namespace

bool TerrainLogicGrid::Create(std::int32_t width, std::int32_t height, float ox, float oy, float oz)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    // The cast comes first so that the product is computed in size_t rather than 32-bit int.
    cells_.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (std::size_t i = 0; i < cells_.size(); i += 4) cells_[i] = kRefill;
    width_ = width;
    height_ = height;
    origin_[0] = ox;
    origin_[1] = oy;
    origin_[2] = oz;
    LoadElementTable();
    return true;
}

bool TerrainLogicGrid::ReadChunk(FileStream& stream, std::int64_t limit)
{
    std::int32_t w = 0, h = 0;
    float o[3];
    // The header is two 4-byte sizes and three 4-byte floats, 20 bytes in all.
    if (limit - stream.Tell() < 20) return false;
    if (!stream.ReadInt(w) || !stream.ReadInt(h) || !stream.Read(o, sizeof o)) return false;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
    // A 200 by 100 grid needs 80000 bytes. The sizes are checked first, which keeps a damaged
    // header from asking for a huge buffer.
    const std::int64_t bytes = static_cast<std::int64_t>(w) * h * 4;
    if (bytes > limit - stream.Tell()) return false;
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(bytes));
    if (!stream.Read(cells.data(), cells.size())) return false;
    // Runs only after the cells are safely read, because Create overwrites the current grid; its
    // blank cells are then replaced.
    if (!Create(w, h, o[0], o[1], o[2])) return false;
    cells_ = std::move(cells);
    return true;
}

std::uint8_t* TerrainLogicGrid::GetCell(std::int32_t column, std::int32_t row)
{
    if (column < 0 || row < 0 || column >= width_ || row >= height_) return nullptr;
    // Row by row: in a grid 100 wide, column 3 of row 2 starts at byte (2 * 100 + 3) * 4 = 812.
    // The pointer does not survive a later Create or ReadChunk.
    return &cells_[(static_cast<std::size_t>(row) * width_ + column) * 4];
}

const std::uint8_t* TerrainLogicGrid::GetCell(std::int32_t column, std::int32_t row) const
{
    return const_cast<TerrainLogicGrid*>(this)->GetCell(column, row);
}

std::uint8_t TerrainLogicGrid::GetElementType(std::int32_t column, std::int32_t row) const
{
    const std::uint8_t* c = GetCell(column, row);
    return c ? c[0] : kNone;
}

void TerrainLogicGrid::LoadElementTable()
{
    std::vector<std::uint8_t> bytes;
    if (!sys::ReadWholeFile("3D_Elements.txt", bytes)) return;
    ParseElementTable(std::string(bytes.begin(), bytes.end()));
}

void TerrainLogicGrid::ParseElementTable(const std::string& text)
{
    bool started = false;
    int record = 0;
    std::size_t at = 0;
    while (at < text.size() && record < kElementTypes)
    {
        std::size_t nl = text.find('\n', at);
        std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        // Lines longer than the line buffer are read in pieces, as a line reader would.
        if (end - at > kMaxLine) end = at + kMaxLine;
        const std::string line = text.substr(at, end - at);
        at = end;
        // A '#' line ends the parse wherever it stands, even before the '&' line that opens the
        // records.
        if (line[0] == '#') break;
        if (line[0] == '\n' || line[0] == '\r') continue;
        if (!started)
        {
            started = line[0] == '&';
            continue;
        }
        // A record's slot is its order in the text; id is not set here, and slots past the last
        // record keep what they held.
        ElementType& e = elements_[record++];
        std::size_t pos = 0;
        const std::string name = NextField(line, pos);
        std::memset(e.name, 0, sizeof e.name);
        // Copies at most 49 characters, so the cleared last byte still terminates the name.
        std::memcpy(e.name, name.data(), std::min(name.size(), sizeof e.name - 1));
        sys::DebugOut(std::string(e.name) + "\n");
        // A line that runs out of fields yields empty strings, which atoi turns into 0, not the
        // initial -1.
        for (int v = 0; v < kElementValues; ++v) e.values[v] = std::atoi(NextField(line, pos).c_str());
    }
}
