#include "Net/net_screens.h"

#include "env/view/audio/audio_layer.h"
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

void ScreenSink::StopMusic()
{
    stop_music();
}

void ScreenSink::StopAllSounds()
{
    stop_all_sounds();
}

bool ScreenSink::IsMusicPlaying()
{
    return is_music_playing() != 0;
}

void ScreenSink::PlayMusic(std::string_view file)
{
    play_music(file);
}

ScreenSink& Screens()
{
    return installed ? *installed : defaultSink;
}

ScreenSink* SetScreenSink(ScreenSink* sink)
{
    ScreenSink* previous = installed;
    installed = sink;
    return previous;
}

}  // namespace HB_Net
