/*
 * Holds the ground textures of the land's patches and decides when each is read from the world
 * file and when it is given back. Loading takes the table of offsets and checks that the block can
 * be read; later requests reopen the file by its path and seek to the stored offset. Each request
 * resets a level's age and each ageing pass raises it, so levels nobody asks for are put up for
 * release. Textures belong to the manager, which must outlive this object.
 */
#include "view/land_textures.h"

#include <algorithm>

#include "env/world/land_system.h"
#include "env/world/world_file.h"
#include "platform/sys/diag.h"
#include "view/texture_manager.h"

namespace
{
constexpr std::size_t kMaxPathChars = 199;
}

LandFieldTextures::~LandFieldTextures()
{
    Clear();
}

void LandFieldTextures::Clear()
{
    stream_.reset();
    for (Record& r : records_)
        for (ManagedTexture*& t : r.textures)
        {
            // Textures go back to the manager before the records are dropped, since the records
            // hold the only pointers kept here.
            if (t && manager_) manager_->Release(t);
            t = nullptr;
        }
    records_.clear();
    path_.clear();
    blockEnd_ = 0;
}

bool LandFieldTextures::Load(FileStream& stream, std::int64_t limit)
{
    Clear();
    LandTextureTable table;
    if (!table.Read(stream, limit)) return false;
    records_.resize(table.records.size());
    for (std::size_t i = 0; i < records_.size(); ++i)
    {
        records_[i].patchIndex = table.records[i].patchIndex;
        for (int l = 0; l < kLevels; ++l) records_[i].offsets[l] = table.records[i].offsets[l];
    }
    blockEnd_ = limit;
    // Version 1 reads every texture in sequence from where the table ended, without using the
    // offsets.
    if (WorldFileVersion == 1)
    {
        for (Record& r : records_)
            for (int l = 0; l < kLevels; ++l)
            {
                bool ok = false;
                r.textures[l] = manager_ ? manager_->ReadFromStream(stream, limit, &ok) : nullptr;
                // Success is judged by the flag, not the pointer, so a null texture with the flag
                // set is accepted. Without a manager the flag stays false and the load fails.
                if (!ok) return Clear(), false;
            }
    }
    else if (!records_.empty())
    {
        // The last record's level-2 texture ends the block: reading it leaves the stream there.
        bool ok = false;
        // Read only to check it and to move the stream, then released at once; Get reads it again
        // when it is wanted.
        if (!stream.Seek(records_.back().offsets[2], 0)) return Clear(), false;
        ManagedTexture* t = manager_ ? manager_->ReadFromStream(stream, limit, &ok) : nullptr;
        if (t) manager_->Release(t);
        if (!ok) return Clear(), false;
    }
    // A path of 200 characters or more stays empty, which stops Get from reading anything;
    // textures already loaded remain usable.
    if (stream.GetPath().size() <= kMaxPathChars)
        path_ = stream.GetPath();
    else
        sys::DebugOut("LandFieldTextures::Load() - world file path too long, textures cannot be re-read\n");
    return true;
}

ManagedTexture* LandFieldTextures::Get(std::int32_t record, std::int32_t level)
{
    if (record < 0 || record >= RecordCount() || level < 0 || level >= kLevels) return nullptr;
    Record& r = records_[static_cast<std::size_t>(record)];
    if (!r.textures[level] && manager_ && manager_->HasDevice() && !path_.empty())
    {
        // Opened on the first miss and kept until Clear, so later misses only seek. A failed open
        // is kept too and is not tried again before then.
        if (!stream_) stream_ = std::make_unique<FileStream>(path_, "rb");
        if (stream_->GetFile() && stream_->Seek(r.offsets[level], 0))
        {
            // The file may have changed since the load: never read past the block.
            const std::int64_t limit = std::min(blockEnd_, stream_->Size());
            r.textures[level] = manager_->ReadFromStream(*stream_, limit);
            if (r.textures[level]) ++r.useCount;
        }
    }
    // Asking counts as use even if the texture was already there or could not be read.
    r.ages[level] = 0;
    return r.textures[level];
}

void LandFieldTextures::Release(std::int32_t record, std::int32_t level)
{
    if (record < 0 || record >= RecordCount() || level < 0 || level >= kLevels) return;
    Record& r = records_[static_cast<std::size_t>(record)];
    // An empty slot leaves the record's count untouched, so Age may call this repeatedly for
    // levels that were never read.
    if (!r.textures[level]) return;
    if (--r.useCount <= 0)
    {
        r.useCount = 0;
        if (manager_) manager_->Release(r.textures[level]);
        r.textures[level] = nullptr;
    }
}

void LandFieldTextures::Age()
{
    for (std::int32_t i = 0; i < RecordCount(); ++i)
        for (int l = 0; l < kLevels; ++l)
        {
            // The test comes before the increment: after a Get sets the age to 0, six passes raise
            // it to 6 and the seventh is the first to call Release.
            if (records_[static_cast<std::size_t>(i)].ages[l] > kAgeLimit) Release(i, l);
            ++records_[static_cast<std::size_t>(i)].ages[l];
        }
}
