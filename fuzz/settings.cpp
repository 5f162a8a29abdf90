// The install settings file that stands in for the registry.
#include <cstdint>
#include <string_view>

#include "platform/sys/settings.h"
#include "support/fuzz_support.h"

// Reads each input twice, once parsed from memory and once loaded from a file of the same bytes,
// and requires both results to agree on four keys.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Quiet();
    fuzz::Scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const sys::InstallSettings parsed = sys::InstallSettings::Parse(text);
    fuzz::WriteInput("install.ini", data, size);
    const sys::InstallSettings loaded = sys::InstallSettings::Load(fuzz::Scratch() / "install.ini");
    for (const char* key : {"Install Path", "CD Drive", "Install Type", "Fullscreen"})
    {
        fuzz::Expect(parsed.GetString(key) == loaded.GetString(key), "the file reads as its text parses");
        // Both calls get the same fallback, so a key that neither side has cannot differ through
        // its default.
        fuzz::Expect(parsed.GetInt(key, -7) == loaded.GetInt(key, -7), "numbers agree");
    }
    return 0;
}
