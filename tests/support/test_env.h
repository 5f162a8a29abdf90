#pragma once
// Helpers shared by the test programs.

#include <filesystem>
#include <string>

namespace hbtest
{

// A fresh folder under the build tree, removed when the object goes away.
// The process's working folder is moved into it while it lives, because game
// paths resolve under the working folder.
class TempWorkDir
{
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes a file (folders created) relative to the folder.
    void Write(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// The shared real-data folder (HALBRINTH_REALDATA, else ../shared/realdata from
// the source root), or empty when it is not there.
std::filesystem::path RealDataDir();

}  // namespace hbtest
