#pragma once
// The turn engine's music and sound calls played through the audio layer. The
// turn engine's own default sink is silent (it runs headless); the program's
// screen sink derives from this one. Main thread only.

#include <string_view>

#include "Net/net_screens.h"

class AudioScreenSink : public HB_Net::ScreenSink
{
public:
    void StopMusic() override;
    void StopAllSounds() override;
    void PlayMusic(std::string_view file) override;
};
