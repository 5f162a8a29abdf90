/*
 * Forwards the screens' music and sound calls unchanged to the audio layer.
 */
#include "view/screen_sounds.h"

#include "view/audio/audio_layer.h"

void AudioScreenSink::StopMusic()
{
    stop_music();
}

void AudioScreenSink::StopAllSounds()
{
    stop_all_sounds();
}

void AudioScreenSink::PlayMusic(std::string_view file)
{
    play_music(file);
}
