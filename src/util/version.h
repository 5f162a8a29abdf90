#pragma once
#include <string>

namespace HB_Util
{
// "Halbrinth Version 1.0", shown by the main menu.
extern const std::string VersionString;
}  // namespace HB_Util
