// Battle-grid work that runs at set-up or every spotting pass: whole cover-map
// builds (72 to 288 cells across, 1 and 2 threads and all cores) and columns
// of a 576 one, the route search's worst and typical cases, and a spotting
// pass of sight lines. Worlds are generated in memory: rolling hills with scattered
// walls, houses and brush, like the demo worlds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <thread>

#include <time.h>

#include "sim/cover_map.h"
#include "sim/line_of_sight.h"
#include "sim/path_finder.h"

namespace
{
struct generated_world : terrain_source
{
    int n;
    std::vector<std::uint8_t> types;
    // bare: the same hills without any element.
    explicit generated_world(int size, bool bare = false)
        : n(size), types(static_cast<std::size_t>(size * size), 0)
    {
        std::mt19937 rng(2024);
        for (std::uint8_t& t : types)
        {
            const int r = static_cast<int>(rng() % 1000);
            t = bare ? 0 : r < 20 ? 1 : r < 30 ? 2 : r < 90 ? 4 : 0;
        }
    }
    int logic_width() const override { return n; }
    int logic_depth() const override { return n; }
    world_point origin() const override { return {}; }
    bool has_land() const override { return true; }
    float ground_height(float x, float z) const override
    {
        return 6.0f + 3.0f * std::sin(x * 0.021f) + 2.5f * std::cos(z * 0.017f) + std::sin((x + z) * 0.05f);
    }
    std::uint8_t logic_type(int x, int z) const override
    {
        return types[static_cast<std::size_t>(x * n + z)];
    }
};

element_table bench_elements()
{
    element_table t;
    t.count = 5;
    for (int i = 0; i < t.count; ++i)
        for (int k = 24; k <= 31; ++k) t.rows[static_cast<std::size_t>(i)].word[k] = 100;
    t.rows[1].word[element_row::kHeight] = 40;
    t.rows[1].word[element_row::kFlags] = 1;
    t.rows[2].word[element_row::kHeight] = 80;
    t.rows[2].word[element_row::kFlags] = 1;
    for (int k = 24; k <= 31; ++k) t.rows[1].word[k] = t.rows[2].word[k] = 0;
    t.rows[4].word[element_row::kHeight] = 24;
    for (int k = 17; k <= 20; ++k) t.rows[4].word[k] = 60;
    return t;
}

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

const terrain_grid& grid_of(int n, bool bare = false)
{
    static const element_table elements = bench_elements();
    static std::map<std::pair<int, bool>, terrain_grid> grids;
    auto it = grids.find({n, bare});
    if (it == grids.end())
    {
        generated_world w(n, bare);
        terrain_grid g;
        g.set_dimensions(w);
        g.build_cells(w, &elements);
        it = grids.emplace(std::make_pair(n, bare), std::move(g)).first;
    }
    return it->second;
}

int threads_of(std::int64_t n)
{
    return n > 0 ? static_cast<int>(n) : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Whole build of a world: range(0) cells across, range(1) threads (0: all
// cores), range(2) 1 for the open hills without elements. CPU time counts the
// calling thread only; cpu_s is the whole process's.
void CoverMapBuild(benchmark::State& state)
{
    const terrain_grid& g = grid_of(static_cast<int>(state.range(0)), state.range(2) == 1);
    const int threads = threads_of(state.range(1));
    std::size_t covered = 0;
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double c0 = ProcessSeconds();
        auto cells = build_cover_cells(g, threads);
        cpu = ProcessSeconds() - c0;
        covered = 0;
        for (const cover_cell& c : cells) covered += c != cover_cell{};
        benchmark::DoNotOptimize(cells.data());
    }
    if (covered == 0) state.SkipWithError("no cell was computed");
    state.counters["threads"] = threads;
    state.counters["cells_with_cover"] = static_cast<double>(covered);
    state.counters["cpu_s"] = cpu;
}
BENCHMARK(CoverMapBuild)->Args({72, 1, 0})->Args({72, 2, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CoverMapBuild)
    ->Args({144, 2, 0})
    ->Args({144, 0, 0})
    ->Args({144, 0, 1})
    ->Args({288, 2, 0})
    ->Args({288, 0, 0})
    ->Args({288, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Columns of the 576 x 576 world on range(0) threads, range(1) the method (0
// automatic, which sweeps direction classes at this width; 1 plain walks; 2
// reuse of earlier walks), range(2) 1 for the hills without elements (far
// lines there mostly meet only the weather). Eyes near the border have fewer lines than central
// ones, so the columns are pairs spread evenly across the world (a pair keeps
// two threads busy). The set-up every build does once (tables of sectors,
// distances, classes and path keys) is timed apart, so the whole build is
// about setup + (time - pairs x setup) x 576 / columns.
void CoverMap576Columns(benchmark::State& state)
{
    const terrain_grid& g = grid_of(576, state.range(2) == 1);
    const int pairs = 8, columns = 2 * pairs;
    const cover_method method = state.range(1) == 1   ? cover_method::plain
                                : state.range(1) == 2 ? cover_method::reuse
                                                      : cover_method::automatic;
    const int threads = static_cast<int>(state.range(0));
    auto first_of = [&](int k) { return (2 * k + 1) * g.width() / (2 * pairs) - 1; };
    std::vector<cover_cell> out(static_cast<std::size_t>(g.cell_count()));
    const auto t0 = std::chrono::steady_clock::now();
    build_cover_columns(g, 286, 286, threads, out, method);
    const double setup = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto t1 = std::chrono::steady_clock::now();
        for (int k = 0; k < pairs; ++k)
            build_cover_columns(g, first_of(k), first_of(k) + 2, threads, out, method);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        benchmark::DoNotOptimize(out.data());
    }
    std::size_t changed = 0;
    for (int k = 0; k < pairs; ++k)
        for (int x = first_of(k); x < first_of(k) + 2; ++x)
            for (int z = 0; z < g.depth(); ++z)
                changed += out[static_cast<std::size_t>(g.cell_index(x, z))] != cover_cell{};
    if (changed == 0) state.SkipWithError("the columns were not computed");
    state.counters["columns"] = columns;
    state.counters["setup_s"] = setup;
    state.counters["whole_s"] = setup + (seconds - pairs * setup) * g.width() / columns;
}
BENCHMARK(CoverMap576Columns)
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({2, 1, 0})
    ->Args({2, 2, 0})
    ->Args({2, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// One cell's CPU time on a world range(0) cells across, on one thread: 16
// columns spread evenly across the world (border eyes see fewer lines than
// central ones), by range(1) the method (0 automatic, 1 plain, 2 reuse, 3
// sweep); range(2) 1 for the open hills without elements. The engine's
// set-up is timed apart and taken out of the figure.
void CoverMapCell(benchmark::State& state)
{
    const terrain_grid& g = grid_of(static_cast<int>(state.range(0)), state.range(2) == 1);
    static constexpr cover_method kMethods[] = {cover_method::automatic, cover_method::plain,
                                                cover_method::reuse, cover_method::sweep};
    const cover_method method = kMethods[state.range(1)];
    const int columns = 16;
    auto column = [&](int k) { return (2 * k + 1) * g.width() / (2 * columns); };
    std::vector<cover_cell> out(static_cast<std::size_t>(g.cell_count()));
    double c0 = ProcessSeconds();
    build_cover_columns(g, 0, 0, 1, out, method);
    const double setup = ProcessSeconds() - c0;
    double cpu = 0.0;
    for (auto _ : state)
    {
        c0 = ProcessSeconds();
        for (int k = 0; k < columns; ++k) build_cover_columns(g, column(k), column(k) + 1, 1, out, method);
        cpu = ProcessSeconds() - c0 - columns * setup;
        benchmark::DoNotOptimize(out.data());
    }
    std::size_t changed = 0;
    for (int k = 0; k < columns; ++k)
        for (int z = 0; z < g.depth(); ++z)
            changed += out[static_cast<std::size_t>(g.cell_index(column(k), z))] != cover_cell{};
    if (changed == 0) state.SkipWithError("the columns were not computed");
    state.counters["setup_ms"] = 1e3 * setup;
    state.counters["cell_ms"] = 1e3 * cpu / (columns * g.depth());
    // A whole build on 8 threads at this per-cell cost, if they ran unhindered.
    state.counters["whole_8_s"] = setup + cpu / (columns * g.depth()) * g.cell_count() / 8;
}
BENCHMARK(CoverMapCell)
    ->Args({144, 0, 0})
    ->Args({144, 3, 0})
    ->Args({168, 1, 0})
    ->Args({168, 3, 0})
    ->Args({192, 1, 0})
    ->Args({192, 3, 0})
    ->Args({192, 1, 1})
    ->Args({192, 3, 1})
    ->Args({240, 1, 0})
    ->Args({240, 3, 0})
    ->Args({240, 1, 1})
    ->Args({240, 3, 1})
    ->Args({288, 0, 0})
    ->Args({288, 1, 0})
    ->Args({576, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1);

// Unreachable goal (walled in) on the 576 grid: the whole budget is spent.
void RouteSearchUnreachable(benchmark::State& state)
{
    generated_world w(576);
    std::fill(w.types.begin(), w.types.end(), 0);
    for (int i = 280; i <= 290; ++i)
        for (int k : {280, 290})
            w.types[static_cast<std::size_t>(i * 576 + k)] = w.types[static_cast<std::size_t>(k * 576 + i)] =
                1;
    static const element_table elements = bench_elements();
    terrain_grid g;
    g.set_dimensions(w);
    g.build_cells(w, &elements);
    path_grid paths;
    paths.build(g);
    path_finder finder;
    int visits = 0;
    for (auto _ : state)
    {
        path_request request;
        const bool done = finder.search(request, paths, {100, 100}, {285, 285}, path_finder::kRouteBudget);
        if (done) state.SkipWithError("the budget should run out");
        visits = request.visits;
        benchmark::DoNotOptimize(request.points.data());
    }
    state.counters["visits"] = visits;
}
BENCHMARK(RouteSearchUnreachable)->Unit(benchmark::kMicrosecond);

// A typical route of about 100 cells across the generated terrain.
void RouteSearchTypical(benchmark::State& state)
{
    const terrain_grid& g = grid_of(576);
    terrain_grid copy = g;
    path_grid paths;
    paths.build(copy);
    path_finder finder;
    std::size_t steps = 0;
    for (auto _ : state)
    {
        path_request request;
        finder.search(request, paths, {200, 200}, {300, 260}, path_finder::kRouteBudget);
        steps = request.points.size();
        benchmark::DoNotOptimize(request.points.data());
    }
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(RouteSearchTypical)->Unit(benchmark::kMicrosecond);

// One spotting pass: 140 x 140 soldiers both ways (39,200 lines) up to ~400
// cells apart, over open rolling ground so that every line walks its length.
void SpottingPass(benchmark::State& state)
{
    static const element_table elements = bench_elements();
    generated_world w(576);
    std::fill(w.types.begin(), w.types.end(), 0);
    terrain_grid g;
    g.set_dimensions(w);
    g.build_cells(w, &elements);
    std::mt19937 rng(9);
    std::vector<world_point> a(140), b(140);
    for (auto& p : a)
        p = {100.0f + static_cast<float>(rng() % 400), 0, 100.0f + static_cast<float>(rng() % 1000)};
    for (auto& p : b)
        p = {1000.0f + static_cast<float>(rng() % 400), 0, 100.0f + static_cast<float>(rng() % 1000)};
    for (auto* side : {&a, &b})
        for (auto& p : *side)
            p.y = g.centre_height(static_cast<int>(p.x * 0.4f), static_cast<int>(p.z * 0.4f)) + 1.7f;
    int visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const auto& v : a)
            for (const auto& t : b)
            {
                std::int32_t obs = 0;
                visible += sight_line_clear(g, v, t, obs);
                visible += sight_line_clear(g, t, v, obs);
            }
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = visible;
}
BENCHMARK(SpottingPass)->Unit(benchmark::kMillisecond);
}  // namespace
