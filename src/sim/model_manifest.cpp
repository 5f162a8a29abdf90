/*
 * Finds the models folder under a root, lists its regular files recursively and sorts them by
 * lower-case relative path. One function feeds names, contents and sizes into a running hash, the
 * other returns the names in backslash form. Both repeat the same listing steps, so a change to
 * one must be made in the other to keep their files and order in step.
 */
#include "sim/model_manifest.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// The state runs on between calls, so adding "ab" equals adding "a" then "b". Callers must mark
// the boundaries between fields themselves.
struct fnv
{
    std::uint64_t h = 1469598103934665603ull;
    void add(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i)
        {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
};

// Looks only at direct children of the root and ignores case, so "Models" is found too. An
// unreadable root gives an empty path.
std::filesystem::path find_models(const std::filesystem::path& root)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root, ec))
    {
        std::string name = e.path().filename().string();
        // The unsigned char parameter matters: std::tolower is undefined for negative char values.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (name == "models" && e.is_directory(ec)) return e.path();
    }
    return {};
}
}  // namespace

std::uint64_t models_manifest_hash(const std::filesystem::path& root)
{
    const std::filesystem::path models = find_models(root);
    if (models.empty()) return 0;
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    std::error_code ec;
    // The error_code forms end the listing on a failure instead of throwing.
    for (auto it = std::filesystem::recursive_directory_iterator(models, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    {
        if (!it->is_regular_file(ec)) continue;
        std::string rel = std::filesystem::relative(it->path(), models, ec).generic_string();
        std::transform(rel.begin(), rel.end(), rel.begin(), [](unsigned char c) { return std::tolower(c); });
        // The lower-case name is the sort key; the real path is kept for opening the file where
        // case matters.
        files.emplace_back(rel, it->path());
    }
    // Directory order is unspecified, and the hash depends on order.
    std::sort(files.begin(), files.end());
    fnv h;
    std::vector<char> buffer(1 << 16);
    for (const auto& [rel, path] : files)
    {
        // The extra byte is the string's terminating zero, which separates the name from the
        // contents.
        h.add(rel.data(), rel.size() + 1);
        std::ifstream in(path, std::ios::binary);
        std::int64_t size = in ? 0 : -1;
        while (in)
        {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            // The last read usually fails short but still delivers bytes: a 70,000-byte file comes
            // as 65,536 and then 4,464.
            const std::streamsize got = in.gcount();
            if (got <= 0) break;
            h.add(buffer.data(), static_cast<std::size_t>(got));
            size += got;
        }
        h.add(&size, sizeof size);
    }
    return h.h;
}

std::vector<std::string> models_manifest_files(const std::filesystem::path& root)
{
    std::vector<std::string> out;
    const std::filesystem::path models = find_models(root);
    if (models.empty()) return out;
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(models, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    {
        if (!it->is_regular_file(ec)) continue;
        const std::string rel = std::filesystem::relative(it->path(), models, ec).generic_string();
        std::string lower = rel;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // Keeps the file's own letter case; only the "models" prefix is fixed. For example,
        // Rifle/001.anm becomes models\Rifle\001.anm.
        std::string game = "models\\" + rel;
        std::replace(game.begin(), game.end(), '/', '\\');
        files.emplace_back(lower, game);
    }
    std::sort(files.begin(), files.end());
    for (auto& f : files) out.push_back(std::move(f.second));
    return out;
}
