#pragma once
// Helpers shared by the fuzz targets. Targets run many inputs in one process,
// so each resets what it touches; files go only into a scratch folder of the
// process, which becomes the working folder (the readers take game paths
// relative to it). Corpus and artifact paths given to a target must therefore
// be absolute.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/sys/diag.h"

namespace fuzz
{

// Drops debug lines and message boxes: a reader's complaints are expected here.
inline void Quiet()
{
    sys::SetDebugSink([](std::string_view) {});
    sys::SetMessageBoxSink([](std::string_view, std::string_view) {});
}

inline void RemoveScratch();

// The process's scratch folder, made the working folder on first use and
// removed at normal exit.
inline const std::filesystem::path& Scratch()
{
    // Never destroyed, so the exit handler still finds it.
    static const std::filesystem::path* dir = []
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/halbrinth-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        std::filesystem::current_path(pattern);
        return new std::filesystem::path(pattern);
    }();
    static const int removedAtExit = std::atexit(RemoveScratch);
    (void)removedAtExit;
    return *dir;
}

inline void RemoveScratch()
{
    std::error_code ec;
    std::filesystem::remove_all(Scratch(), ec);
}

// Writes the input as a file under the scratch folder (folders created).
inline void WriteInput(const std::filesystem::path& relative, const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path file = Scratch() / relative;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // A fresh file: on ext4 truncating one that holds data forces a write-back at close.
    std::filesystem::remove(file, ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A failed expectation about what a reader left behind: a fault, so crash.
inline void Expect(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "fuzz: expectation failed: %s\n", what);
        std::abort();
    }
}

}  // namespace fuzz
