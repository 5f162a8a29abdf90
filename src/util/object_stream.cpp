#include "util/object_stream.h"

#include <algorithm>
#include <limits>

#include "platform/sys/file.h"

namespace HB_Util
{

ObjectStream::~ObjectStream()
{
    Clear();
}

bool ObjectStream::Add(Object* object)
{
    if (!object || !listed_.insert(object).second) return false;
    objects_.push_back(object);
    object->AddRef();
    return true;
}

void ObjectStream::Clear()
{
    std::vector<Object*> old;
    old.swap(objects_);
    listed_.clear();
    for (Object* o : old) o->Release();
}

Object* ObjectStream::GetAt(int index) const
{
    if (index < 0 || index >= GetCount()) return nullptr;
    return objects_[static_cast<std::size_t>(index)];
}

int ObjectStream::GetSerializedSize() const
{
    std::int64_t total = 0;
    for (const Object* o : objects_) total += o->GetSerializedSize();
    return total > std::numeric_limits<int>::max() ? -1 : static_cast<int>(total);
}

bool ObjectStream::WriteBuffer(std::vector<std::uint8_t>& out)
{
    out.clear();
    int total = GetSerializedSize();
    if (total < 0) return false;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(total));
    writeData_ = block.data();
    readData_ = nullptr;
    size_ = total;
    cursor_ = 0;
    bad_ = false;
    bool ok = true;
    for (const Object* o : objects_)
    {
        // Checked per object: two wrong sizes must not cancel out in the total.
        const std::int32_t before = cursor_;
        o->Write(*this);
        if (bad_ || cursor_ - before != o->GetSerializedSize())
        {
            ok = false;
            break;
        }
    }
    ok = ok && cursor_ == size_;
    writeData_ = nullptr;
    size_ = 0;
    cursor_ = 0;
    if (ok) out = std::move(block);
    return ok;
}

bool ObjectStream::ReadBuffer(const std::uint8_t* data, int size, int start)
{
    Clear();
    if (!data || size < 0 || start < 0 || start > size)
    {
        return start == size && size == 0;  // an empty block is a valid empty list
    }
    readData_ = data;
    writeData_ = nullptr;
    size_ = size;
    cursor_ = start;
    bad_ = false;
    bool ok = true;
    while (cursor_ < size_)
    {
        std::string className;
        ReadString(className);
        ObjectFactory factory = bad_ ? nullptr : ClassRegistry::FindFactory(className);
        if (!factory)
        {
            if (!bad_) ClassRegistry::ReportUnknown("ObjectStream::ReadBuffer", className);
            ok = false;
            break;
        }
        Object* object = factory(*this);
        if (!object)
        {
            ok = false;  // abstract class or no memory: the cursor would stand on the wrong field
            break;
        }
        if (bad_)
        {
            delete object;  // partly read: never handed out
            ok = false;
            break;
        }
        Add(object);
    }
    readData_ = nullptr;
    size_ = 0;
    cursor_ = 0;
    return ok;
}

bool ObjectStream::WriteFile(std::string_view path)
{
    std::vector<std::uint8_t> block;
    if (!WriteBuffer(block)) return false;
    std::vector<std::uint8_t> file(8 + block.size());
    const std::int32_t header[2] = {1, 10};
    std::memcpy(file.data(), header, sizeof header);
    if (!block.empty()) std::memcpy(file.data() + 8, block.data(), block.size());
    return sys::WriteFileReplacing(path, file.data(), file.size());
}

bool ObjectStream::ReadFile(std::string_view path)
{
    std::int64_t length = sys::FileSize(path);
    if (length < 8 || length > std::numeric_limits<std::int32_t>::max()) return false;
    std::vector<std::uint8_t> bytes;
    if (!sys::ReadWholeFile(path, bytes) || bytes.size() != static_cast<std::size_t>(length)) return false;
    std::int32_t major = bytes[0];
    std::int32_t minor = bytes[4];
    if (major > 9 || minor > 99) return false;

    // Read beside the current list, so a failure leaves it (and the version) unchanged.
    std::vector<Object*> oldObjects;
    oldObjects.swap(objects_);
    std::unordered_set<const Object*> oldListed;
    oldListed.swap(listed_);
    const std::int32_t oldMajor = versionMajor_, oldMinor = versionMinor_;
    versionMajor_ = major;
    versionMinor_ = minor;
    bool ok = ReadBuffer(bytes.data(), static_cast<int>(bytes.size()), 8);
    if (!ok)
    {
        Clear();
        objects_.swap(oldObjects);
        listed_.swap(oldListed);
        versionMajor_ = oldMajor;
        versionMinor_ = oldMinor;
        return false;
    }
    for (Object* o : oldObjects) o->Release();
    return true;
}

ObjectStream& ObjectStream::WriteBytes(const void* bytes, std::size_t count)
{
    if (count == 0) return *this;
    if (!writeData_ || bad_ || static_cast<std::int64_t>(count) > Remaining())
    {
        bad_ = true;
        return *this;
    }
    std::memcpy(writeData_ + cursor_, bytes, count);
    cursor_ += static_cast<std::int32_t>(count);
    return *this;
}

void ObjectStream::ReadBytes(void* bytes, std::size_t count)
{
    if (count == 0) return;
    if (!readData_ || bad_ || static_cast<std::int64_t>(count) > Remaining())
    {
        bad_ = true;
        std::memset(bytes, 0, count);
        return;
    }
    std::memcpy(bytes, readData_ + cursor_, count);
    cursor_ += static_cast<std::int32_t>(count);
}

ObjectStream& ObjectStream::WriteString(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    {
        bad_ = true;
        return *this;
    }
    const std::int32_t n = static_cast<std::int32_t>(text.size());
    Write(n);
    return WriteBytes(text.data(), text.size());
}

void ObjectStream::ReadString(std::string& text)
{
    std::int32_t n = 0;
    Read(n);
    text.clear();
    if (bad_ || n <= 0) return;
    if (n > Remaining())
    {
        bad_ = true;  // checked before anything is allocated
        return;
    }
    const char* p = reinterpret_cast<const char*>(readData_ + cursor_);
    text.assign(p, strnlen(p, static_cast<std::size_t>(n)));
    cursor_ += n;
}

int GetFileLength(std::string_view path)
{
    std::int64_t n = sys::FileSize(path);
    if (n < 0) return 0;
    return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(n);
}

}  // namespace HB_Util
