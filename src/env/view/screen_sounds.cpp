#include "env/view/screen_sounds.h"

#include "env/view/audio/audio_layer.h"

void AudioScreenSink::StopMusic()
{
    stop_music();
}

void AudioScreenSink::StopAllSounds()
{
    stop_all_sounds();
}

bool AudioScreenSink::IsMusicPlaying()
{
    return is_music_playing() != 0;
}

void AudioScreenSink::PlayMusic(std::string_view file)
{
    play_music(file);
}
