// Scenario files with their forces replaced, for the benchmarks' big battles.
#pragma once

#include <cstddef>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

// The scenario text with each side's group list replaced by the given group
// keys and no reserves; everything else as it was.
inline std::string WithForces(std::istream& text, const std::vector<int>& us, const std::vector<int>& ge)
{
    auto section = [](int side, const std::vector<int>& groups)
    {
        std::ostringstream s;
        s << "[GROUPS_" << side << "]\nNUM_GROUPS = " << groups.size() << "\n";
        for (std::size_t i = 0; i < groups.size(); ++i) s << "GROUP_ID_" << i << " = " << groups[i] << "\n";
        s << "NUM_RESERVE = 0\n\n";
        return s.str();
    };
    std::string out;
    bool skipping = false;
    for (std::string line; std::getline(text, line);)
    {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "[GROUPS_0]" || line == "[GROUPS_1]")
        {
            out += section(line == "[GROUPS_0]" ? 0 : 1, line == "[GROUPS_0]" ? us : ge);
            skipping = true;
            continue;
        }
        if (skipping && !line.empty() && line[0] == '[') skipping = false;
        if (!skipping) out += line + "\n";
    }
    return out;
}
