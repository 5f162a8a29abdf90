// A ".cov" cover-map cache against a small fixed world: a cache that is read
// holds its cells and row table at the Part's places, and one with our
// trailer is exactly the file its cells make; any other is rebuilt.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/sys/file.h"
#include "sim/cover_map.h"
#include "support/cover_world.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    (void)fuzz::Scratch();
    set_cover_worker_count(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const terrain_grid& grid = fuzz::CoverWorldGrid();
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::vector<cover_cell> cells(3);
    std::vector<std::int32_t> rows(2);
    const std::size_t body = 16 * 144 + 4 * 12;
    if (cover_map::parse_file(grid, bytes, cells, rows))
    {
        fuzz::Expect(bytes.size() >= body && cells.size() == 144 && rows.size() == 12,
                     "a cache read has a cell per grid cell and a row per column");
        const std::vector<std::uint8_t> made = cover_map::file_bytes(grid, cells);
        fuzz::Expect(std::equal(made.begin(), made.begin() + 16 * 144, bytes.begin()),
                     "the cells are the file's first bytes");
        const bool trailer = bytes.size() >= body + 4 &&
                             std::equal(bytes.begin() + body, bytes.begin() + body + 4, made.begin() + body);
        fuzz::Expect(!trailer || made == bytes, "a cache with our trailer is the file its cells make");
    }
    else
        fuzz::Expect(cells.size() == 3 && rows.size() == 2, "a refused cache leaves the cells alone");

    // Through the file: a cache that is not read is rebuilt and written over it.
    fuzz::WriteInput("world.cov", data, size);
    cover_map map;
    map.allocate(grid);
    const bool read = map.load_or_build(grid, "world", 0);
    fuzz::Expect(map.cells().size() == static_cast<std::size_t>(grid.cell_count()),
                 "the map has a cell per grid cell");
    static const std::vector<cover_cell> built = build_cover_cells_reference(grid);
    if (!read)
    {
        fuzz::Expect(map.cells() == built, "a rebuilt map is the built map");
        fuzz::Expect(map.save_when_complete(), "a rebuilt map is written once whole");
        std::vector<std::uint8_t> written;
        fuzz::Expect(
            sys::ReadWholeFile("world.cov", written) && written == cover_map::file_bytes(grid, built),
            "the rebuilt map's cache is written over the old one");
    }
    return 0;
}
