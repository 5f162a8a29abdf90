#pragma once
// Runs the demo data generator, which is built beside the test program.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace demotest
{

inline std::filesystem::path Generator()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path() / "demodata";
    const char* bin = std::getenv("HB_BINARY_DIR");
    return std::filesystem::path(bin && *bin ? bin : ".") / "demodata";
}

inline bool Generate(const std::filesystem::path& out)
{
    const std::string command = "\"" + Generator().string() + "\" \"" + out.string() + "\" > /dev/null";
    return std::system(command.c_str()) == 0;
}

}  // namespace demotest
