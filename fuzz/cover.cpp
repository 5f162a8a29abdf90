// A ".cov" cover-map cache against a small fixed world: a cache that is read
// must be exactly the file its cells make; any other is rebuilt.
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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const terrain_grid& grid = fuzz::CoverWorldGrid();
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::vector<cover_cell> cells(3);
    if (cover_map::parse_file(grid, bytes, cells))
        fuzz::Expect(cover_map::file_bytes(grid, cells) == bytes, "a cache read is the file its cells make");
    else
        fuzz::Expect(cells.size() == 3, "a refused cache leaves the cells alone");

    // Through the file: a cache that is not read is rebuilt and written over it.
    fuzz::WriteInput("world.cov", data, size);
    cover_map map;
    const bool read = map.load_or_build(grid, "world", 1);
    fuzz::Expect(map.cells().size() == static_cast<std::size_t>(grid.cell_count()),
                 "the map has a cell per grid cell");
    static const std::vector<cover_cell> built = build_cover_cells_reference(grid);
    if (!read)
    {
        fuzz::Expect(map.cells() == built, "a rebuilt map is the built map");
        std::vector<std::uint8_t> written;
        fuzz::Expect(
            sys::ReadWholeFile("world.cov", written) && written == cover_map::file_bytes(grid, built),
            "the rebuilt map's cache is written over the old one");
    }
    return 0;
}
