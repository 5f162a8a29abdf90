#pragma once
// One hash over every model and animation file the battle can load (the
// whole "models" tree under the working folder): two players must hold the
// same files, because durations, hierarchies and frame matrices set shot
// timings and launch points. Files are taken in sorted relative-path order
// (lower case, '/' separators); each contributes its path, its size and its
// bytes. 64-bit FNV-1a.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// 0 when the folder does not exist. An unreadable file hashes its path with size -1.
std::uint64_t models_manifest_hash(const std::filesystem::path& root = ".");
// The same files as game paths ("models\\rifle\\001.anm"), in the same order, for the
// data check two players exchange. Empty when the folder does not exist.
std::vector<std::string> models_manifest_files(const std::filesystem::path& root = ".");
