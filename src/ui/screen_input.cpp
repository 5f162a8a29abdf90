#include "ui/screen_input.h"

namespace
{
ScreenInputRecord& Record()
{
    static ScreenInputRecord record;
    return record;
}
bool cursorHidden = false;
}  // namespace

bool ScreenInputRecord::AnyWentDown() const
{
    for (std::uint8_t k : wentDown)
        if (k) return true;
    return false;
}

const ScreenInputRecord& CurrentScreenInput()
{
    return Record();
}

void SetScreenInput(const ScreenInputRecord& record)
{
    Record() = record;
}

void SetSoftwareCursorHidden(bool hidden)
{
    cursorHidden = hidden;
}

bool IsSoftwareCursorHidden()
{
    return cursorHidden;
}
