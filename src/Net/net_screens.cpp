/*
 * Keeps one replaceable sink pointer, with a static sink answering while it is null.
 */
#include "Net/net_screens.h"

#include "sai/map_manager.h"

namespace HB_Net
{
namespace
{
ScreenSink defaultSink;
ScreenSink* installed = nullptr;
}  // namespace

void ScreenSink::ClearDebugLines()
{
    SAI::MapManager().ClearDebugLines();
}

ScreenSink& Screens()
{
    return installed ? *installed : defaultSink;
}

ScreenSink* SetScreenSink(ScreenSink* sink)
{
    ScreenSink* previous = installed;
    // Only the address is kept, so the sink must stay alive until another replaces it.
    installed = sink;
    return previous;
}

}  // namespace HB_Net
