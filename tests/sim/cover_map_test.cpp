#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>

#include "cover_fixture.h"
#include "platform/sys/diag.h"
#include "sim/cover_map.h"
#include "sim/detail/exact_divide.h"
#include "support/sanitizers.h"
#include "support/test_env.h"
#include "test_world.h"

namespace
{
struct debug_capture
{
    std::string text;
    sys::DebugSink saved;
    debug_capture() : saved(sys::SetDebugSink([this](std::string_view t) { text += t; })) {}
    ~debug_capture() { sys::SetDebugSink(saved); }
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Hills, walls, houses, brush, trenches and fire-blocked cells at random.
// `lift` keeps the ground above 0 (the build's reuse of walks needs it) or lets it dip below;
// `density` is the per cent of cells with an element (random up to 29 when negative).
test_world random_world(int n, std::mt19937& rng, float lift = 12.0f, int density = -1)
{
    test_world w(n, n);
    const float a = static_cast<float>(rng() % 80) / 10.0f, b = static_cast<float>(rng() % 40) / 10.0f;
    const float fx = 0.05f + static_cast<float>(rng() % 20) / 100.0f,
                fz = 0.05f + static_cast<float>(rng() % 20) / 100.0f;
    w.o = {static_cast<float>(rng() % 200) - 100.0f, 3.0f, static_cast<float>(rng() % 200) - 100.0f};
    w.height = [=, o = w.o](float x, float z)
    { return lift + a * std::sin((x - o.x) * fx) + b * std::cos((z - o.z) * fz); };
    if (density < 0) density = static_cast<int>(rng() % 30);
    for (int x = 0; x < n; ++x)
        for (int z = 0; z < n; ++z)
            if (static_cast<int>(rng() % 100) < density)
            {
                static constexpr std::uint8_t kTypes[] = {1, 2, 3, 4, 4, 5, 17, 0x84};
                w.set(x, z, kTypes[rng() % 8]);
            }
    return w;
}

// The grid with its cover map from the plain reference walk.
computed_world with_reference(terrain_grid grid)
{
    computed_world w{std::move(grid), {}};
    w.cells = build_cover_cells_reference(w.grid);
    return w;
}
}  // namespace

TEST(CoverMap, FastBuildMatchesThePlainBuildByteForByte)
{
    const auto& worlds = built_once<std::vector<computed_world>>(
        "random 16 19 24 33 48 20, seed 77",
        []
        {
            std::mt19937 rng(77);
            const element_table el = make_elements();
            std::vector<computed_world> out;
            for (int n : {16, 19, 24, 33, 48, 20})
                out.push_back(with_reference(make_grid(random_world(n, rng, n == 20 ? -3.0f : 12.0f), el)));
            return out;
        });
    for (const computed_world& built : worlds)
    {
        const int n = built.grid.width();
        const terrain_grid& g = built.grid;
        const std::vector<cover_cell>& reference = built.cells;
        for (cover_method method :
             {cover_method::plain, cover_method::reuse, cover_method::sweep, cover_method::automatic})
            for (int threads : {1, 3})
            {
                const auto fast = build_cover_cells(g, threads, method);
                ASSERT_EQ(fast.size(), reference.size());
                for (std::size_t i = 0; i < fast.size(); ++i)
                    ASSERT_EQ(fast[i], reference[i])
                        << n << " cell " << i << " method " << static_cast<int>(method);
            }
        int nonZero = 0;
        for (const cover_cell& c : reference)
            for (std::uint8_t v : c) nonZero += v != 0;
        EXPECT_GT(nonZero, 0) << n;
    }
}

TEST(CoverMap, LargestTestWorldMatches)
{
    const computed_world& built = built_once<computed_world>(
        "random 72, seed 5",
        []
        {
            std::mt19937 rng(5);
            return with_reference(make_grid(random_world(72, rng), make_elements()));
        });
    const terrain_grid& g = built.grid;
    const std::vector<cover_cell>& reference = built.cells;
    EXPECT_EQ(build_cover_cells(g, 2, cover_method::plain), reference);
    EXPECT_EQ(build_cover_cells(g, 2, cover_method::reuse), reference);
    EXPECT_EQ(build_cover_cells(g, 4, cover_method::sweep), reference);
}

// The sweep walks lines by direction class and slope: steep hills (lines
// stopped by the ground at many slopes), dense brush (obscuration doubling
// into every band) and a world wider than a sight line, all on several threads.
TEST(CoverMap, SweepMatchesThePlainBuildOnBiggerWorlds)
{
    const element_table el = make_elements();
    struct Case
    {
        int n;
        float lift;
        int density;
        unsigned seed;
    } cases[] = {{84, 12.0f, 8, 3}, {56, 40.0f, 29, 4}, {44, 0.5f, 3, 8}};
#if HB_ADDRESS_SANITIZER
    // Under the sanitizers the widest world takes minutes; the two smaller ones still run.
    constexpr bool kWidest = false;
#else
    constexpr bool kWidest = true;
#endif
    for (const Case& c : cases)
    {
        if (c.n > 60 && !kWidest) continue;
        const computed_world& built = built_once<computed_world>(
            "bigger, seed " + std::to_string(c.seed),
            [&]
            {
                std::mt19937 rng(c.seed);
                test_world w = random_world(c.n, rng, c.lift, c.density);
                if (c.lift > 20.0f)  // sharp ridges
                    w.height = [o = w.o](float x, float z)
                    { return 40.0f + 9.0f * std::sin((x - o.x) * 0.31f) * std::cos((z - o.z) * 0.23f); };
                return with_reference(make_grid(w, el));
            });
        const terrain_grid& g = built.grid;
        const std::vector<cover_cell>& reference = built.cells;
        for (int threads : {2, 5})
            ASSERT_EQ(build_cover_cells(g, threads, cover_method::sweep), reference)
                << c.n << " threads " << threads;
    }
}

// Wider than the weather lets a line reach (about 100 cells): the far lines
// stop on the weather alone on open ground or early on crowded ground, and the
// reuse keys paths 99 cells deep. Some columns, cell by cell.
TEST(CoverMap, WorldWiderThanASightLineMatchesInSomeColumns)
{
    const element_table el = make_elements();
    for (int density : {1, 12})
    {
        std::mt19937 rng(static_cast<unsigned>(31 + density));
        const test_world w = random_world(112, rng, 12.0f, density);
        const terrain_grid g = make_grid(w, el);
        for (cover_method method : {cover_method::plain, cover_method::reuse, cover_method::sweep})
        {
            std::vector<cover_cell> fast(static_cast<std::size_t>(g.cell_count()));
            build_cover_columns(g, 0, 1, 1, fast, method);
            build_cover_columns(g, 56, 58, 3, fast, method);
            build_cover_columns(g, 111, 112, 1, fast, method);
            for (int x : {0, 57, 111})
                for (int z = 0; z < 112; ++z)
                    ASSERT_EQ(fast[static_cast<std::size_t>(g.cell_index(x, z))],
                              cover_cell_reference(g, x, z))
                        << "density " << density << " method " << static_cast<int>(method) << " cell " << x
                        << "," << z;
        }
    }
}

// Shortcuts of the sweep against the plain build: steep ground, towers so tall
// that their sight thresholds leave the double-precision range, costs that are
// negative or large per band, and a low lift so that lines skim the ground.
// Every eye is compared, border ones included, and every line ratio occurs,
// the breakpoints (2k - 1) / 2i among them.
TEST(CoverMap, SweepMatchesWithTowersSteepGroundAndOddCosts)
{
    element_table el = make_elements();
    el.rows[2].word[element_row::kHeight] = 2000000000;  // opaque tower
    auto& brush = el.rows[4].word;
    brush[element_row::kHeight] = 1500000000;
    brush[17] = -30;
    brush[18] = 250;
    brush[19] = 0;
    brush[20] = 700;
    auto& low = el.rows[5].word;
    low[17] = 5;
    low[18] = -5;
    low[19] = 40;
    low[20] = 0;
    struct Case
    {
        int n;
        float lift;
        float steep;
        int density;
        unsigned seed;
    } cases[] = {{47, 30.0f, 0.6f, 6, 21}, {38, 1.0f, 0.0f, 14, 22}, {52, 12.0f, 0.2f, 4, 23}};
    for (const Case& c : cases)
    {
        const computed_world& built =
            built_once<computed_world>("towers, seed " + std::to_string(c.seed),
                                       [&]
                                       {
                                           std::mt19937 rng(c.seed);
                                           test_world w = random_world(c.n, rng, c.lift, c.density);
                                           if (c.steep > 0.0f)
                                               w.height = [o = w.o, c](float x, float z) {
                                                   return c.lift + 14.0f * std::sin((x - o.x) * c.steep) +
                                                          6.0f * std::cos((z - o.z) * c.steep * 0.7f);
                                               };
                                           return with_reference(make_grid(w, el));
                                       });
        const terrain_grid& g = built.grid;
        const std::vector<cover_cell>& reference = built.cells;
        for (int threads : {1, 2})
        {
            const auto fast = build_cover_cells(g, threads, cover_method::sweep);
            ASSERT_EQ(fast.size(), reference.size());
            for (std::size_t i = 0; i < fast.size(); ++i)
                ASSERT_EQ(fast[i], reference[i]) << c.n << " cell " << i << " threads " << threads;
        }
    }
}

// Sight costs from a data file are not bounded: a large negative cost wraps
// the obscuration round so that lines walk past the hundredth cell. The sweep
// hands those lines to the plain walk; the bytes stay the same.
TEST(CoverMap, SweepMatchesWhenTheObscurationWrapsRound)
{
    element_table el = make_elements();
    for (int k = 17; k <= 20; ++k) el.rows[4].word[static_cast<std::size_t>(k)] = -2000000000;
    std::mt19937 rng(12);
    const test_world w = random_world(108, rng, 12.0f, 10);
    const terrain_grid g = make_grid(w, el);
    std::vector<cover_cell> fast(static_cast<std::size_t>(g.cell_count()));
    build_cover_columns(g, 3, 4, 1, fast, cover_method::sweep);
    build_cover_columns(g, 70, 71, 2, fast, cover_method::sweep);
    for (int x : {3, 70})
        for (int z = 0; z < 108; ++z)
            ASSERT_EQ(fast[static_cast<std::size_t>(g.cell_index(x, z))], cover_cell_reference(g, x, z))
                << x << "," << z;
}

TEST(CoverMap, SectorsAndCornerCells)
{
    struct Case
    {
        int dx, dz, sector;
    } cases[] = {{0, -5, 0}, {5, -5, 1},  {5, 0, 2},   {5, 5, 3},  {0, 5, 4}, {-5, 5, 5},
                 {-5, 0, 6}, {-5, -5, 7}, {-1, -5, 0}, {2, -5, 0}, {3, -5, 1}};
    for (const Case& c : cases) EXPECT_EQ(cover_sector(c.dx, c.dz), c.sector) << c.dx << "," << c.dz;
    // Houses everywhere: every line stops in its first examined cell.
    const element_table el = make_elements();
    test_world w(16, 16);
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) w.set(x, z, 2);
    const terrain_grid g = make_grid(w, el);
    const auto cells = build_cover_cells(g, 2);
    const cover_cell corner = cells[0];
    for (int s = 0; s < 8; ++s)
    {
        const bool into = s >= 2 && s <= 4;
        EXPECT_EQ(corner[static_cast<std::size_t>(2 * s)], into ? 255 : 0) << s;
        EXPECT_EQ(corner[static_cast<std::size_t>(2 * s + 1)], into ? 1 : 0) << s;
    }
}

TEST(CoverMap, SectorBytes)
{
    constexpr std::int64_t kCell = 1 << 23;
    struct Case
    {
        int lines, blocked;
        std::int64_t distance;
        int share, mean;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {3, 1, 7 * kCell, 85, 2},
        {4, 4, 4 * 1000 * kCell, 255, 255},  // 1000 stays 255, not 232
        {2, 1, 3 * kCell - 1, 127, 1},
    };
    for (const Case& c : cases)
    {
        const auto b = cover_sector_bytes(c.lines, c.blocked, c.distance);
        EXPECT_EQ(b[0], c.share);
        EXPECT_EQ(b[1], c.mean);
    }
}

TEST(CoverMap, FlatWorldHasNoCover)
{
    const element_table el = make_elements();
    test_world w(16, 16);
    const terrain_grid g = make_grid(w, el);
    for (const cover_cell& c : build_cover_cells(g, 2)) EXPECT_EQ(c, cover_cell{});
}

TEST(CoverMap, BlockDirectionsUseTheCentreSectorAndItsNeighbours)
{
    const element_table el = make_elements();
    test_world w(18, 18);  // 4 x 4 blocks; the last two rows and columns belong to none
    for (int z = 0; z < 18; ++z) w.set(17, z, 4);
    const terrain_grid g = make_grid(w, el);
    std::vector<cover_cell> cells(18 * 18);
    for (cover_cell& c : cells)
    {
        c[14] = 100;  // sector 7
        c[12] = 50;   // sector 6
        c[0] = 10;    // sector 0
        c[15] = 200;  // sector 7 distance
    }
    const auto blocks = build_cover_blocks(g, cells);
    ASSERT_EQ(blocks.size(), 16u);
    EXPECT_EQ(blocks[0][1], (3 * 100 + 50 + 10) * 20 / 100);
    EXPECT_EQ(blocks[0][0], (3 * 10 + 100 + 0) * 20 / 100);
    EXPECT_EQ(blocks[0][7], (3 * 0 + 0 + 50) * 20 / 100);  // direction 7: sector 5 and its neighbours 4, 6
    EXPECT_EQ(blocks[0][9], (3 * 200) * 20 / 100);
    EXPECT_EQ(blocks[15][18], 0) << "column 17 of brush is outside every block";
}

namespace
{
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A 16 x 16 file as the Part writes it: 4,096 bytes of cells, then the row table x * 16.
std::vector<std::uint8_t> part_file(const std::vector<cover_cell>& cells)
{
    std::vector<std::uint8_t> out;
    for (const cover_cell& c : cells) out.insert(out.end(), c.begin(), c.end());
    for (std::uint32_t x = 0; x < 16; ++x)
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>((x * 16) >> (8 * k)));
    return out;
}
}  // namespace

// The file is the Part's 4,160 bytes for 16 x 16 (cells, then the row table
// at byte 4,096) and our trailer after it; written once every cell is done.
TEST(CoverMap, CacheFileIsThePartsLayoutWithATrailer)
{
    const hbtest::TempWorkDir dir;
    debug_capture debug;
    const element_table el = make_elements();
    test_world w(16, 16);
    w.set(5, 9, 2);  // one house: some cover, so the bytes are not all zero
    const terrain_grid g = make_grid(w, el);
    const auto path = dir.Path() / "world.cov";
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    EXPECT_FALSE(map.load_or_build(g, "world", 0));
    EXPECT_FALSE(map.complete());
    EXPECT_FALSE(map.save_when_complete()) << "nothing is written before every cell is done";
    EXPECT_FALSE(std::filesystem::exists(path));
    map.finish();
    ASSERT_TRUE(map.complete());
    EXPECT_TRUE(map.save_when_complete());
    EXPECT_FALSE(map.save_when_complete()) << "written once";
    EXPECT_NE(debug.text.find("no cover cache"), std::string::npos) << "the build is still reported";
    EXPECT_EQ(debug.text.find("on line"), std::string::npos) << "a save prints nothing per row:\n"
                                                             << debug.text;

    const auto bytes = read_file(path);
    ASSERT_EQ(bytes.size(), 4160u + kCoverTrailerSize);
    const auto reference = build_cover_cells_reference(g);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4160), part_file(reference));
    // Trailer: "HBCV", layout 2, W, H, the key, an FNV-1a checksum of bytes 0-4159.
    EXPECT_EQ(std::string(bytes.begin() + 4160, bytes.begin() + 4164), "HBCV");
    EXPECT_EQ(le32(bytes, 4164), 2u);
    EXPECT_EQ(le32(bytes, 4168), 16u);
    EXPECT_EQ(le32(bytes, 4172), 16u);
    const std::uint64_t key = cover_key(g);
    EXPECT_EQ(le32(bytes, 4176), static_cast<std::uint32_t>(key));
    EXPECT_EQ(le32(bytes, 4180), static_cast<std::uint32_t>(key >> 32));
    std::uint32_t fnv = 2166136261u;
    for (std::size_t i = 0; i < 4160; ++i) fnv = (fnv ^ bytes[i]) * 16777619u;
    EXPECT_EQ(le32(bytes, 4184), fnv);
    EXPECT_EQ(cover_map::file_bytes(g, reference), bytes);

    cover_map again;
    ASSERT_TRUE(again.allocate(g));
    debug.text.clear();
    EXPECT_TRUE(again.load_or_build(g, "world", 0)) << "the second battle reads the cache";
    EXPECT_TRUE(again.complete());
    EXPECT_EQ(debug.text.find("on line"), std::string::npos) << "a load prints nothing per block:\n"
                                                             << debug.text;
    EXPECT_EQ(again.cells(), reference);
    EXPECT_FALSE(again.save_when_complete()) << "a file that was read is not written again";
}

// A file that follows the Part, with no trailer, is taken as it is: whatever
// its cells hold, and a longer one too. Nothing is computed or written.
TEST(CoverMap, APartFileWithoutTrailerIsReadAsItIs)
{
    const hbtest::TempWorkDir dir;
    debug_capture quiet;
    const element_table el = make_elements();
    test_world w(16, 16);
    const terrain_grid g = make_grid(w, el);  // flat: computed cells would all be 0
    std::vector<cover_cell> cells(256);
    for (std::size_t i = 0; i < cells.size(); ++i)
        for (std::size_t k = 0; k < 16; ++k) cells[i][k] = static_cast<std::uint8_t>(i * 7 + k);
    std::vector<std::uint8_t> file = part_file(cells);
    ASSERT_EQ(file.size(), 4160u);
    for (const bool longer : {false, true})
    {
        SCOPED_TRACE(longer ? "with 10 more bytes" : "4,160 bytes");
        std::vector<std::uint8_t> bytes = file;
        if (longer) bytes.insert(bytes.end(), 10, 0xEE);
        write_file(dir.Path() / "world.cov", bytes);
        cover_map map;
        ASSERT_TRUE(map.allocate(g));
        EXPECT_TRUE(map.load_or_build(g, "world", 2));
        EXPECT_TRUE(map.complete());
        for (int i = 0; i < 256; ++i) ASSERT_EQ(map.cell(i), cells[static_cast<std::size_t>(i)]) << i;
        int shares = 0;  // block 0, direction 0: sector 0 and its neighbours 7 and 1 of cells x, z < 4
        for (int x = 0; x < 4; ++x)
            for (int z = 0; z < 4; ++z)
            {
                const cover_cell& c = cells[static_cast<std::size_t>(x * 16 + z)];
                shares += (3 * c[0] + c[14] + c[2]) * 20 / 100;
            }
        EXPECT_EQ(map.block(0)[0], static_cast<std::uint8_t>(shares / 16));
        EXPECT_FALSE(map.save_when_complete());
        EXPECT_EQ(read_file(dir.Path() / "world.cov"), bytes) << "left as it was";
    }
    // The Part keeps the file's row table.
    file[4096 + 4] = 99;
    write_file(dir.Path() / "world.cov", file);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    EXPECT_TRUE(map.load_or_build(g, "world", 0));
    EXPECT_EQ(map.row_table()[1], 99);
}

// Files that do not fit are rebuilt and the good file written again: too
// short, our trailer for another world, layout or size, damaged cells, and
// the old layout with a header in front of the cells.
TEST(CoverMap, CacheFileThatDoesNotFitIsRebuilt)
{
    const hbtest::TempWorkDir dir;
    debug_capture quiet;
    const element_table el = make_elements();
    test_world w(16, 16);
    w.set(5, 9, 2);
    const terrain_grid g = make_grid(w, el);
    const auto path = dir.Path() / "world.cov";
    const std::vector<std::uint8_t> good = cover_map::file_bytes(g, build_cover_cells_reference(g));
    auto with = [&](auto change)
    {
        std::vector<std::uint8_t> b = good;
        change(b);
        return b;
    };
    std::vector<std::uint8_t> oldLayout = {'H', 'B', 'C', 'V', 1, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0};
    oldLayout.resize(24, 0x55);
    oldLayout.insert(oldLayout.end(), good.begin(), good.begin() + 4160);
    struct Variant
    {
        const char* name;
        std::vector<std::uint8_t> data;
    } variants[] = {
        {"one record short", std::vector<std::uint8_t>(good.begin(), good.begin() + 4160 - 16)},
        {"row table cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 4159)},
        {"trailer cut", with([](auto& b) { b.pop_back(); })},
        {"a byte after the trailer", with([](auto& b) { b.push_back(0); })},
        {"other layout", with([](auto& b) { b[4164] = 1; })},
        {"other width", with([](auto& b) { b[4168] = 17; })},
        {"other depth", with([](auto& b) { b[4172] = 15; })},
        {"other world", with([](auto& b) { b[4176] ^= 1; })},
        {"damaged cell", with([](auto& b) { b[100] ^= 4; })},
        {"damaged row table", with([](auto& b) { b[4096 + 12] = 0x7F; })},
        {"old layout", oldLayout},
        {"empty", {}},
    };
    for (const Variant& v : variants)
    {
        SCOPED_TRACE(v.name);
        write_file(path, v.data);
        cover_map map;
        ASSERT_TRUE(map.allocate(g));
        EXPECT_FALSE(map.load_or_build(g, "world", 1));
        map.finish();
        EXPECT_TRUE(map.save_when_complete());
        EXPECT_EQ(read_file(path), good);
    }

    // A changed world (one brush cell) no longer fits the file.
    w.set(8, 8, 4);
    const terrain_grid changed = make_grid(w, el);
    cover_map map;
    ASSERT_TRUE(map.allocate(changed));
    EXPECT_FALSE(map.load_or_build(changed, "world", 0));
    map.finish();
    ASSERT_TRUE(map.save_when_complete());
    cover_map again;
    ASSERT_TRUE(again.allocate(changed));
    EXPECT_TRUE(again.load_or_build(changed, "world", 0));
}

// A cache file is taken only for the world it was built from: each input of the
// key (the grid's size (grids are square) and origin, each cell's element and eye height, and each
// cover word of the element rows) changed alone gives another key, and the file
// of the old world is rebuilt.
TEST(CoverMap, EachInputOfTheKeyRebuildsTheCache)
{
    const hbtest::TempWorkDir dir;
    debug_capture quiet;
    auto world = [](int width, int depth)
    {
        test_world w(width, depth);
        w.set(5, 9, 2);
        w.set(8, 8, 4);
        return w;
    };
    const element_table el = make_elements();
    const test_world base = world(16, 16);
    const terrain_grid g = make_grid(base, el);
    const std::uint64_t key = cover_key(g);
    const std::vector<std::uint8_t> file = cover_map::file_bytes(g, build_cover_cells_reference(g));

    auto brushWord = [&](int word)
    {
        element_table changed = el;
        changed.rows[4].word[static_cast<std::size_t>(word)] += 1;
        return make_grid(base, changed);
    };
    struct Variant
    {
        const char* name;
        terrain_grid grid;
    };
    std::vector<Variant> variants;
    variants.push_back({"larger", make_grid(world(20, 20), el)});
    for (int axis = 0; axis < 2; ++axis)
    {
        test_world moved = base;
        (axis == 0 ? moved.o.x : moved.o.z) += 2.5f;
        variants.push_back({axis == 0 ? "origin x" : "origin z", make_grid(moved, el)});
    }
    {
        test_world other = base;
        other.set(3, 3, 5);
        variants.push_back({"a cell's element", make_grid(other, el)});
    }
    {
        test_world raised = base;
        raised.height = [](float x, float z)
        { return x > 20.0f && x < 30.0f && z > 20.0f && z < 30.0f ? 3.0f : 0.0f; };
        variants.push_back({"the ground under one cell", make_grid(raised, el)});
    }
    variants.push_back({"an element's height", brushWord(element_row::kHeight)});
    variants.push_back({"an element's flags", brushWord(element_row::kFlags)});
    for (int band = 0; band < 4; ++band)
        variants.push_back({"an element's sight cost", brushWord(17 + band)});
    variants.push_back({"an element's word 10", brushWord(10)});
    variants.push_back({"an element's word 14", brushWord(14)});

    for (const Variant& v : variants)
    {
        SCOPED_TRACE(v.name);
        EXPECT_NE(cover_key(v.grid), key);
        write_file(dir.Path() / "world.cov", file);
        cover_map map;
        ASSERT_TRUE(map.allocate(v.grid));
        EXPECT_FALSE(map.load_or_build(v.grid, "world", 0)) << "the old file was taken";
    }
    // The unchanged world takes its file.
    write_file(dir.Path() / "world.cov", file);
    cover_map same;
    ASSERT_TRUE(same.allocate(g));
    EXPECT_TRUE(same.load_or_build(g, "world", 0));
}

TEST(CoverMap, MissingCacheShowsNoBox)
{
    const hbtest::TempWorkDir dir;
    std::vector<std::string> boxes;
    const auto saved = sys::SetMessageBoxSink([&](std::string_view c, std::string_view t)
                                              { boxes.push_back(std::string(c) + ": " + std::string(t)); });
    struct restore
    {
        sys::MessageBoxSink s;
        ~restore() { sys::SetMessageBoxSink(s); }
    } guard{saved};
    debug_capture debug;
    const element_table el = make_elements();
    test_world w(8, 8);
    const terrain_grid g = make_grid(w, el);
    cover_map map;
    ASSERT_TRUE(map.allocate(g));
    EXPECT_FALSE(map.load_or_build(g, "nothing", 1));
    map.finish();
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(debug.text.find("no cover cache"), std::string::npos);
}

// Worlds wider than a sight line, where far lines pass above everything and
// only the weather stops them, at a cell that depends on their direction:
// gentle hills with no elements at all, a high plateau whose eyes see over the
// rest while the others do not, low negative costs that keep some lines
// going past the hundredth cell, and hollows whose eyes lie below 0. Whole
// columns are compared with the plain build.
TEST(CoverMap, SweepMatchesWhereFarLinesOnlyMeetTheWeather)
{
    element_table el = make_elements();
    for (int k = 17; k <= 20; ++k) el.rows[5].word[static_cast<std::size_t>(k)] = -30;
    struct Case
    {
        const char* name;
        int density;
        float plateau;  // height of the block x, z in [70, 100)
        unsigned seed;
        float lift = 12.0f;
    } cases[] = {{"no elements", 0, 0.0f, 41},
                 {"plateau", 8, 40.0f, 42},
                 {"negative costs", 25, 9.0f, 43},
                 {"hollows below 0", 4, 0.0f, 44, -0.5f}};
    for (const Case& c : cases)
    {
        std::mt19937 rng(c.seed);
        test_world w = random_world(118, rng, c.lift, c.density);
        if (c.plateau > 0.0f)
        {
            const auto hills = w.height;
            const world_point o = w.o;
            const float top = c.plateau;
            w.height = [hills, o, top](float x, float z)
            {
                const float cx = (x - o.x) / 2.5f, cz = (z - o.z) / 2.5f;
                const bool on = cx >= 70.0f && cx < 100.0f && cz >= 70.0f && cz < 100.0f;
                return hills(x, z) + (on ? top : 0.0f);
            };
        }
        const terrain_grid g = make_grid(w, el);
        if (c.lift < 0.0f)
        {
            int below = 0;
            for (int x = 0; x < g.width(); ++x)
                for (int z = 0; z < g.depth(); ++z) below += g.centre_height(x, z) + 1.5f < 0.0f;
            ASSERT_GT(below, g.cell_count() / 10) << "some eyes below 0";
            ASSERT_LT(below, g.cell_count() * 9 / 10) << "most above";
        }
        std::vector<cover_cell> fast(static_cast<std::size_t>(g.cell_count()));
        const int columns[] = {0, 2, 58, 80, 99, 117};
        for (int x : columns) build_cover_columns(g, x, x + 1, x % 2 + 1, fast, cover_method::sweep);
        for (int x : columns)
            for (int z = 0; z < g.depth(); ++z)
                ASSERT_EQ(fast[static_cast<std::size_t>(g.cell_index(x, z))], cover_cell_reference(g, x, z))
                    << c.name << " cell " << x << "," << z;
    }
}

// Elements as high as a data file can make them, on gentle hills where far
// lines otherwise meet only the weather: the sweep's shortcut for lines that
// pass above everything ahead must still see them, in every band.
TEST(CoverMap, SweepMatchesWithElementsAsHighAsHeightsGo)
{
    element_table el = make_elements();
    el.rows[1].word[element_row::kHeight] = INT32_MAX;  // opaque
    el.rows[4].word[element_row::kHeight] = INT32_MAX;  // see-through brush
    std::mt19937 rng(91);
    test_world w = random_world(112, rng, 12.0f, 0);
    for (int k = 0; k < 40; ++k)
        w.set(static_cast<int>(rng() % 112), static_cast<int>(rng() % 112), k % 2 ? 1 : 4);
    const terrain_grid g = make_grid(w, el);
    std::vector<cover_cell> fast(static_cast<std::size_t>(g.cell_count()));
    const int columns[] = {1, 40, 56, 111};
    for (int x : columns) build_cover_columns(g, x, x + 1, 1, fast, cover_method::sweep);
    for (int x : columns)
        for (int z = 0; z < g.depth(); ++z)
            ASSERT_EQ(fast[static_cast<std::size_t>(g.cell_index(x, z))], cover_cell_reference(g, x, z))
                << "cell " << x << "," << z;
}

// Ground and eyes below height 0, where the walk's rounding of the sight
// height is not monotonic (from -1/2 up to 0 it rounds to 1): shallow lakes
// whose shores carry brush and walls at ground 0, a sunken cell and strip at
// the foot of a cliff, a world wholly below 0, sunken borders and corners,
// and rolling ground with hollows. Whole builds against the plain walk.
TEST(CoverMap, SweepMatchesWhereGroundAndEyesLieBelowZero)
{
    element_table el = make_elements();
    // Brush costs differ per band, so a line put in the wrong band shows.
    auto& brush = el.rows[4].word;
    brush[17] = 37;
    brush[18] = 90;
    brush[19] = 160;
    brush[20] = 300;
    struct Case
    {
        const char* name;
        int n;
        int density;  // per cent of cells at ground 0 or above that get an element
        std::function<float(int, int, int)> height;  // metres at cell x, z of an n-cell world
    } cases[] = {
        {"shallow lakes", 40, 25,
         [](int x, int z, int)
         {
             const int a = (x - 12) * (x - 12) + (z - 14) * (z - 14),
                       b = (x - 29) * (x - 29) + (z - 27) * (z - 27);
             if (a < 36) return a < 9 ? -3.0f : -1.6f;  // eyes at -1 eighth round the deep middle
             if (b < 49) return -1.7f;
             if (x > 30 && z < 8) return 4.0f;  // a hill looking down on them
             return 0.05f;
         }},
        {"sunken cell beside a cliff", 36, 15,
         [](int x, int z, int n)
         {
             if (x < n / 2) return 12.0f;
             if (x == n / 2 && (z == 9 || (z >= 20 && z < 26))) return -4.0f;
             if (x == n / 2 + 1 && z == 9) return -1.65f;
             return 0.05f;
         }},
        {"whole map below 0", 24, 20,
         [](int x, int z, int) { return -20.0f + 0.3f * static_cast<float>((x + z) % 5); }},
        {"sunken borders and corners", 38, 12,
         [](int x, int z, int n)
         {
             const bool xe = x == 0 || x == n - 1, ze = z == 0 || z == n - 1;
             if (xe && ze) return -6.0f;
             if (xe || ze) return (x + z) % 3 == 0 ? -1.625f : -2.0f;
             return 2.0f + 0.4f * static_cast<float>((x * 7 + z * 3) % 9);
         }},
        {"hollows", 44, 10, nullptr},
    };
    for (const Case& c : cases)
    {
        const computed_world& built = built_once<computed_world>(
            std::string("below zero, ") + c.name,
            [&]
            {
                std::mt19937 rng(static_cast<unsigned>(c.n * 7 + c.density));
                test_world w = random_world(c.n, rng, -0.5f, 0);
                if (c.height)
                    w.height = [o = w.o, h = c.height, n = c.n](float x, float z)
                    {
                        return h(static_cast<int>(std::floor((x - o.x) / 2.5f)),
                                 static_cast<int>(std::floor((z - o.z) / 2.5f)), n);
                    };
                for (int x = 0; x < c.n; ++x)
                    for (int z = 0; z < c.n; ++z)
                        if (static_cast<int>(rng() % 100) < c.density)
                        {
                            static constexpr std::uint8_t kTypes[] = {1, 2, 4, 4, 4, 5, 17};
                            w.set(x, z, kTypes[rng() % 7]);
                        }
                return with_reference(make_grid(w, el));
            });
        const terrain_grid& g = built.grid;
        const std::vector<cover_cell>& reference = built.cells;
        int below = 0;
        for (int x = 0; x < g.width(); ++x)
            for (int z = 0; z < g.depth(); ++z) below += g.centre_height(x, z) + 1.5f < 0.0f;
        ASSERT_GT(below, 0) << c.name;
        for (int threads : {1, 3})
        {
            const auto fast = build_cover_cells(g, threads, cover_method::sweep);
            ASSERT_EQ(fast.size(), reference.size());
            for (std::size_t i = 0; i < fast.size(); ++i)
                ASSERT_EQ(fast[i], reference[i]) << c.name << " cell " << i << " threads " << threads;
        }
    }
}

// The automatic build sweeps from a narrower width where elements crowd the
// ground (the sweep's cost per eye barely grows with them, the walks' does).
TEST(CoverMap, AutomaticChoiceFollowsWidthAndCrowding)
{
    const element_table el = make_elements();
    struct Case
    {
        int n, density;
        cover_method expected;
    } cases[] = {{150, 10, cover_method::plain}, {190, 10, cover_method::sweep},
                 {190, 3, cover_method::plain},  {250, 0, cover_method::plain},
                 {250, 10, cover_method::sweep}, {260, 0, cover_method::sweep}};
    for (const Case& c : cases)
    {
        std::mt19937 rng(5);
        const terrain_grid g = make_grid(random_world(c.n, rng, 12.0f, c.density), el);
        EXPECT_EQ(cover_automatic_method(g), c.expected) << c.n << " wide, " << c.density << " %";
    }
}

// The sweep's quotients by a multiply with 1 / n: exact over the whole range,
// where the quotient is whole (49 x (1 / 49) falls just short of 1) and not.
TEST(CoverMap, MultipliedQuotientsAreTheIntegerQuotients)
{
    struct Case
    {
        std::int64_t a;
        int n;
    } cases[] = {{49, 49},
                 {-49, 49},
                 {49 * 65536, 49},
                 {-98 * 65536, 98},
                 {103 * 65536 * 7, 103},
                 {0, 7},
                 {1, 1},
                 {-1, 3},
                 {(std::int64_t{1} << 40) - 1, 4095},
                 {-(std::int64_t{1} << 40) + 1, 4093},
                 {(std::int64_t{1} << 40) - 1, 1},
                 {4095 * 123456789ll, 4095}};
    for (const Case& c : cases)
        EXPECT_EQ(sight_detail::divide_truncated(c.a, c.n), c.a / c.n) << c.a << " / " << c.n;
    std::mt19937_64 rng(3);
    for (int k = 0; k < 200000; ++k)
    {
        const int n = 1 + static_cast<int>(rng() % (sight_detail::kInverses - 1));
        // Whole quotients half the time.
        std::int64_t a = static_cast<std::int64_t>(rng() % (std::uint64_t{1} << (k % 2 ? 40 : 16)));
        if (k % 4 < 2) a -= a % n;
        if (k % 3 == 0) a = -a;
        ASSERT_EQ(sight_detail::divide_truncated(a, n), a / n) << a << " / " << n;
    }
}

// The sweep's slopes four at a time: the same quotients as one by one, in
// both directions along a row, for rises up and down to the limit, whole
// quotients among them, and rows whose length is no multiple of four.
TEST(CoverMap, DividedRisesAreTheScalarQuotients)
{
    std::mt19937 rng(17);
    constexpr std::int32_t kRise = (1 << 24) - 1;
    std::vector<std::int32_t> row(64);
    std::vector<std::int64_t> out(64);
    for (int k = 0; k < 4000; ++k)
    {
        static constexpr int kEdges[] = {1, 2, 3, 49, 98, 575, 4095};
        const int n = k < 7 ? kEdges[k] : 1 + static_cast<int>(rng() % (sight_detail::kInverses - 1));
        const std::int32_t base = static_cast<std::int32_t>(rng() % 4000000) - 2000000;
        for (std::int32_t& h : row)
        {
            switch (rng() % 4)
            {
                case 0:  // a whole quotient: the rise times 65536 a multiple of n
                    h = base + static_cast<std::int32_t>(rng() % 64) * n * (rng() % 2 ? 1 : -1);
                    break;
                case 1:
                    h = base + (rng() % 2 ? kRise : -kRise);
                    break;
                default:
                    h = base + static_cast<std::int32_t>(rng() % (2u * kRise + 1)) - kRise;
            }
        }
        const int step = k % 2 ? 1 : -1;
        const int count = static_cast<int>(rng() % 30);
        // Backwards the row is read from its end.
        const std::int32_t* from = step > 0 ? row.data() : row.data() + 63;
        const int mFrom = static_cast<int>(rng() % 3);
        sight_detail::divide_rises(from, step, base, n, mFrom, count, out.data());
        for (int t = 0; t < count; ++t)
        {
            const std::int64_t a = static_cast<std::int64_t>(from[step * (mFrom + t)] - base) * 65536;
            ASSERT_EQ(out[static_cast<std::size_t>(t)], a / n) << a << " / " << n << " at " << t;
        }
    }
}

namespace
{
struct plain_slopes
{
    plain_slopes() { use_plain_cover_slopes(true); }
    ~plain_slopes() { use_plain_cover_slopes(false); }
};
}  // namespace

// Far lines, 100 cells and longer, looked up only for their distance: eyes
// near the edges of a world wider than that, with brush whose
// bands cost differently, fire-blocked cells, costs that wrap the obscuration
// round (lines walked one by one) and open ground (one piece per class),
// with the slopes taken four at a time and one by one.
TEST(CoverMap, SweepMatchesForFarLinesAtChosenEyes)
{
    struct Case
    {
        const char* name;
        int density;
        std::int32_t brushCost;
        unsigned seed;
    } cases[] = {{"open", 0, 0, 61}, {"brush", 12, 0, 62}, {"wrapping costs", 8, -2000000000, 63}};
    // Eyes near the edges and in the corners, where most lines are far.
    const int columns[] = {1, 138}, rows[] = {0, 4, 70, 137};
    for (const Case& c : cases)
    {
        element_table el = make_elements();
        auto& brush = el.rows[4].word;
        brush[17] = c.brushCost ? c.brushCost : 37;
        brush[18] = c.brushCost ? c.brushCost : 90;
        brush[19] = c.brushCost ? c.brushCost : 160;
        brush[20] = c.brushCost ? c.brushCost : 300;
        std::mt19937 rng(c.seed);
        const terrain_grid g = make_grid(random_world(140, rng, 12.0f, c.density), el);
        std::vector<cover_cell> reference;
        for (int x : columns)
            for (int z : rows) reference.push_back(cover_cell_reference(g, x, z));
        for (bool plain : {false, true})
        {
            std::optional<plain_slopes> guard;
            if (plain) guard.emplace();
            std::vector<cover_cell> fast(static_cast<std::size_t>(g.cell_count()));
            std::size_t e = 0;
            for (int x : columns)
            {
                build_cover_columns(g, x, x + 1, 1, fast, cover_method::sweep);
                for (int z : rows)
                    ASSERT_EQ(fast[static_cast<std::size_t>(g.cell_index(x, z))], reference[e++])
                        << c.name << " eye " << x << "," << z << (plain ? " one by one" : " four at a time");
            }
        }
    }
}

// A far line whose slope is exactly one below the lowest slope that clears a
// wall: the lines before it in its class cleared the wall, so its class's
// remembered piece begins at that slope and must not take it. The wall fills
// row 10, so every line of the eye's forward octants meets it at step 10 and
// clears it from slope ceil((29 x 65536 - 32768) / 10) = 186778 on; the
// plateau from row 100 on stands 50 units above the eye, except row 120 at
// 342 eighths, whose slope 342 x 65536 / 120 truncates to 186777.
TEST(CoverMap, SweepFarLineJustBelowAWallsClearingSlope)
{
    const element_table el = make_elements();
    const int n = 140, z0 = 1;
    test_world w(n, n);
    w.height = [](float, float z)
    {
        const int row = static_cast<int>(std::floor(z / 2.5f)) - z0;
        if (row < 100) return 10.0f;
        return row == 120 ? 10.0f + 342.0f / 8.0f : 60.0f;
    };
    for (int x = 0; x < n; ++x) w.set(x, z0 + 10, 1);
    const terrain_grid g = make_grid(w, el);
    std::vector<cover_cell> fast(static_cast<std::size_t>(g.cell_count()));
    for (int x : {70, 20})
    {
        build_cover_columns(g, x, x + 1, 1, fast, cover_method::sweep);
        EXPECT_EQ(fast[static_cast<std::size_t>(g.cell_index(x, z0))], cover_cell_reference(g, x, z0))
            << "eye " << x << "," << z0;
    }
}
