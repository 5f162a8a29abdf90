#include "support/test_env.h"

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <fstream>

namespace hbtest
{
namespace fs = std::filesystem;

TempWorkDir::TempWorkDir()
{
    static std::atomic<int> counter{0};
    fs::path base = fs::temp_directory_path();
    path_ = base / ("halbrinth-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
    previous_ = fs::current_path();
    fs::current_path(path_);
}

TempWorkDir::~TempWorkDir()
{
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::remove_all(path_, ec);
}

void TempWorkDir::Write(const std::string& relative, const std::string& bytes) const
{
    fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path RealDataDir()
{
    if (const char* env = std::getenv("HALBRINTH_REALDATA"); env && *env) return env;
    if (const char* src = std::getenv("HB_SOURCE_DIR"); src && *src)
    {
        fs::path p = fs::path(src) / ".." / "shared" / "realdata";
        std::error_code ec;
        if (fs::is_directory(p, ec)) return fs::canonical(p, ec);
    }
    return {};
}

}  // namespace hbtest
