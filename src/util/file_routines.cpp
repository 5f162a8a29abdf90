#include "util/file_routines.h"

#include "platform/sys/file.h"
#include "util/error_box.h"

std::FILE* OpenFileWithRetry(std::string_view path, const char* mode)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (std::FILE* f = sys::OpenFile(path, mode)) return f;
    }
    SharedErrorText() = "Unable to open " + std::string(path);
    ShowErrorMessage(SharedErrorText());
    return nullptr;
}

std::size_t WriteFileWithRetry(const void* data, std::size_t elementSize, std::size_t count, std::FILE* file,
                               std::string_view)
{
    if (!file || !data || elementSize == 0) return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::size_t total = elementSize * count;
    std::size_t written = 0;
    // A retry writes only what is still missing, so no part lands twice.
    for (int attempt = 0; attempt < 3 && written < total; ++attempt)
    {
        written += std::fwrite(bytes + written, 1, total - written, file);
    }
    return written / elementSize;
}

long GetOpenFileLength(std::FILE* file)
{
    if (!file || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    return length;
}

void StripDirectory(std::string_view source, std::string& destination)
{
    std::size_t cut = source.find_last_of("\\/");
    destination = std::string(cut == std::string_view::npos ? source : source.substr(cut + 1));
}

int StripExtension(std::string_view source, std::string& destination)
{
    std::string copy(source);
    destination = std::move(copy);
    if (destination.empty()) return 0;
    std::size_t dot = destination.find_last_of('.');
    if (dot == std::string::npos) return -1;
    destination.resize(dot);
    return static_cast<int>(dot);
}

int RemoveStaleSaveTemporaries()
{
    return sys::RemoveStaleTemporaries(".", false) + sys::RemoveStaleTemporaries("game", true) +
           sys::RemoveStaleTemporaries("models\\world", false);
}
