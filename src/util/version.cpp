#include "util/version.h"

namespace HB_Util
{
namespace
{
constexpr int kMajorVersion = 1;
constexpr int kMinorVersion = 0;
}  // namespace

const std::string VersionString =
    "Halbrinth Version " + std::to_string(kMajorVersion) + "." + std::to_string(kMinorVersion);
}  // namespace HB_Util
