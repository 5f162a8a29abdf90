#include "util/error_box.h"

#include "platform/sys/diag.h"

std::string& SharedErrorText()
{
    static std::string text;
    return text;
}

std::string& SharedWarningText()
{
    static std::string text;
    return text;
}

int ShowErrorMessage(const std::string& text)
{
    std::string shown = text;  // the argument may be the shared text itself
    int result = sys::MessageBox(kErrorCaption, shown, sys::BoxIcon::Error);
    SharedErrorText().clear();
    return result;
}

int ShowWarningMessage(const std::string& text)
{
    std::string shown = text;
    int result = sys::MessageBox(kWarningCaption, shown, sys::BoxIcon::Warning);
    SharedWarningText().clear();
    return result;
}
