#pragma once
// The program's error and warning boxes and the shared texts callers format
// their message into. A box clears its shared text after it closes.

#include <string>

// The texts a caller fills before ShowErrorMessage / ShowWarningMessage.
std::string& SharedErrorText();
std::string& SharedWarningText();

// "Halbrinth Application Error", top-most, modal; returns the box's result.
int ShowErrorMessage(const std::string& text);
// "Halbrinth Application Warning".
int ShowWarningMessage(const std::string& text);

inline constexpr const char* kErrorCaption = "Halbrinth Application Error";
inline constexpr const char* kWarningCaption = "Halbrinth Application Warning";
