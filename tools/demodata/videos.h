#pragma once
// The demo data's videos: short clips we encode ourselves (MPEG-4 part 2 video
// and 16-bit PCM sound in an AVI file) from frames we draw and a tone.

#include <filesystem>
#include <functional>

#include "demodata/art_canvas.h"

namespace demodata
{

struct VideoClip
{
    int width = 320, height = 240;
    int fps = 15;
    int frames = 30;
    int toneHz = 440;            // 0: no sound stream
    unsigned colour = 0x3060C0;  // the moving bar's colour (0xRRGGBB)
    // Draws frame n (0 .. frames - 1) on a canvas of the clip's size; without
    // it the frame is a grey field with the bar moving one step per frame.
    std::function<void(art::Canvas&, int)> paint;
};

// Writes one clip to `file`. False (and no file left) when encoding fails.
bool WriteDemoVideo(const std::filesystem::path& file, const VideoClip& clip);

// Writes "Videos/publisher-logo long.avi" and "Videos/HLBIntro.avi" under root,
// at the screen's size: the game shows a video at its own size, centred.
bool WriteDemoVideos(const std::filesystem::path& root);

// Writes the ten result videos ("Videos/AMMDefeat.avi" ... "Videos/GEMVictory.avi").
bool WriteDemoResultVideos(const std::filesystem::path& root);

}  // namespace demodata
