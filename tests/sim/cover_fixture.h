#pragma once
// Worlds whose whole cover map the tests compare with, built once per test
// program: a wide world's map takes seconds to compute, and a shuffled,
// repeated run would otherwise compute it again for every run of every test
// that reads it. Entries are handed out const and live until the program
// ends, so no test can leave a change in one behind for another.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/cover_map.h"
#include "sim/terrain_grid.h"

// A grid and the cells of its whole cover map.
struct computed_world
{
    terrain_grid grid;
    std::vector<cover_cell> cells;
};

// The entry named `key`, made by `build()` on its first use. The key names
// everything the entry depends on; two uses with one key share one entry.
template <class T, class Build>
const T& built_once(const std::string& key, Build&& build)
{
    static std::map<std::string, std::unique_ptr<const T>> built;
    auto it = built.find(key);
    if (it == built.end()) it = built.emplace(key, std::make_unique<const T>(build())).first;
    return *it->second;
}
