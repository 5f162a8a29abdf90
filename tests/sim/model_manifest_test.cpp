// The manifest hash over the models tree.
#include <gtest/gtest.h>

#include <fstream>

#include "sim/model_manifest.h"
#include "support/test_env.h"

namespace
{
void Write(const std::filesystem::path& p, const std::string& bytes)
{
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the next hash is taken. Opening it empties a file that already exists.
    std::ofstream(p, std::ios::binary) << bytes;
}
}  // namespace

TEST(ModelManifest, SameFilesSameHashAnyChangeAnotherHash)
{
    hbtest::TempWorkDir dir;
    const auto a = dir.Path() / "a", b = dir.Path() / "b";
    // Nothing lies under this root yet, so the check has to come before the writes.
    EXPECT_EQ(models_manifest_hash(a), 0u);
    for (const auto& root : {a, b})
    {
        Write(root / "models" / "rifle" / "002.anm", "walk");
        Write(root / "models" / "unit_dff" / "1001.dff", "model");
    }
    const std::uint64_t h = models_manifest_hash(a);
    EXPECT_NE(h, 0u);
    // The two roots have different paths, so only what lies below them may count.
    EXPECT_EQ(models_manifest_hash(b), h);
    // Still four bytes, so the size alone does not show the change.
    Write(b / "models" / "rifle" / "002.anm", "walK");
    EXPECT_NE(models_manifest_hash(b), h);
    Write(b / "models" / "rifle" / "002.anm", "walk");
    EXPECT_EQ(models_manifest_hash(b), h);
    // A file moved to another name, or one missing, changes it too.
    std::filesystem::rename(b / "models" / "rifle" / "002.anm", b / "models" / "rifle" / "003.anm");
    EXPECT_NE(models_manifest_hash(b), h);
    std::filesystem::remove(b / "models" / "rifle" / "003.anm");
    EXPECT_NE(models_manifest_hash(b), h);
}
