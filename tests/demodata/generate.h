#pragma once
// Runs the demo data generator, which is built beside the test program.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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

// Runs the generator itself into out.
inline bool GenerateFresh(const std::filesystem::path& out)
{
    const std::string command = "\"" + Generator().string() + "\" \"" + out.string() + "\" > /dev/null";
    return std::system(command.c_str()) == 0;
}

// The generator's output, written once per test program (its runs give the same
// bytes); removed when the program that wrote it ends.
class GeneratedOnce
{
public:
    GeneratedOnce() : owner_(getpid())
    {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "hb_demodata_XXXXXX").string();
        if (ec || !mkdtemp(pattern.data())) return;
        root_ = pattern;
        if (GenerateFresh(root_ / "set")) set_ = root_ / "set";
    }
    ~GeneratedOnce()
    {
        std::error_code ec;
        if (!root_.empty() && getpid() == owner_) std::filesystem::remove_all(root_, ec);
    }
    GeneratedOnce(const GeneratedOnce&) = delete;
    GeneratedOnce& operator=(const GeneratedOnce&) = delete;

    // Empty when the generator failed.
    const std::filesystem::path& Set() const { return set_; }

private:
    pid_t owner_;
    std::filesystem::path root_;
    std::filesystem::path set_;
};

// Fills out with a fresh copy of the generator's output: each test gets a tree of
// its own to read and change, at a copy's cost rather than a generator run's.
inline bool Generate(const std::filesystem::path& out)
{
    static const GeneratedOnce once;
    if (once.Set().empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) return false;
    std::filesystem::copy(
        once.Set(), out,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
}

}  // namespace demotest
