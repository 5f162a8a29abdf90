#pragma once
// The land's per-patch ground textures at three levels, kept as file offsets
// into the world file's land chunk and read on first use (version-1 worlds
// read all of them at load). A level not drawn for more than five land
// updates is released; drawing it again reads it from the same offset.
// Nothing is read without a drawing device.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileStream;
class TextureManager;
struct ManagedTexture;

class LandFieldTextures
{
public:
    static constexpr int kLevels = 3;
    static constexpr int kAgeLimit = 5;

    struct Record
    {
        ManagedTexture* textures[kLevels] = {};
        std::int32_t patchIndex = -1;
        std::int64_t offsets[kLevels] = {};  // absolute file positions
        std::int32_t ages[kLevels] = {};
        std::int32_t useCount = 0;
    };

    explicit LandFieldTextures(TextureManager* manager) : manager_(manager) {}
    ~LandFieldTextures();
    LandFieldTextures(const LandFieldTextures&) = delete;
    LandFieldTextures& operator=(const LandFieldTextures&) = delete;

    // Reads the block, every byte before `limit`: offsets must point inside it,
    // textures must fit it. False (everything cleared) otherwise; the stream
    // then stands somewhere inside the block.
    bool Load(FileStream& stream, std::int64_t limit);
    // Null for a record outside the table, a bad level, or when it cannot be read.
    ManagedTexture* Get(std::int32_t record, std::int32_t level);
    void Age();
    void Release(std::int32_t record, std::int32_t level);
    void Clear();

    std::int32_t RecordCount() const { return static_cast<std::int32_t>(records_.size()); }
    const Record& GetRecord(std::int32_t i) const { return records_[static_cast<std::size_t>(i)]; }
    const std::string& WorldFilePath() const { return path_; }

private:
    TextureManager* manager_;
    std::vector<Record> records_;
    std::string path_;
    std::unique_ptr<FileStream> stream_;
    std::int64_t blockEnd_ = 0;
};
