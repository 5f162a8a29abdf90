#pragma once
// The install settings that stand in for the registry: a small "Key = value"
// file named by HALBRINTH_SETTINGS, else $XDG_CONFIG_HOME/halbrinth/install.ini
// (~/.config/halbrinth/install.ini). Keys are the registry's value names
// ("Install Path", "CD Drive", "Install Type") plus "Fullscreen", matched
// without regard to case. A missing file or key gives the caller's default.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sys
{

class InstallSettings
{
public:
    // The settings file's location from the environment.
    static std::filesystem::path DefaultLocation();

    // Reads the file; a missing or unreadable file leaves no keys (not an error).
    static InstallSettings Load(const std::filesystem::path& file);
    static InstallSettings Load() { return Load(DefaultLocation()); }
    // Parses file text: "Key = value" lines; '#' and ';' lines and [sections] are skipped.
    static InstallSettings Parse(std::string_view text);

    std::optional<std::string> GetString(std::string_view key) const;
    std::string GetString(std::string_view key, std::string_view fallback) const;
    // A value that is not a whole number gives the fallback.
    long GetInt(std::string_view key, long fallback) const;

private:
    std::map<std::string, std::string> values_;  // keys in lower case
};

// The name the user logged in under ($USER, $LOGNAME, else the password
// entry of the effective user); empty when none is known.
std::string UserName();

}  // namespace sys
