#pragma once
// The demo data's videos: short clips we encode ourselves (MPEG-4 part 2 video
// and 16-bit PCM sound in an AVI file) from generated frames and a tone.

#include <filesystem>

namespace demodata
{

struct VideoClip
{
    int width = 320, height = 240;
    int fps = 15;
    int frames = 30;
    int toneHz = 440;            // 0: no sound stream
    unsigned colour = 0x3060C0;  // the moving bar's colour (0xRRGGBB)
};

// Writes one clip to `file`. False (and no file left) when encoding fails.
bool WriteDemoVideo(const std::filesystem::path& file, const VideoClip& clip);

// Writes "Videos/publisher-logo long.avi" and "Videos/HLBIntro.avi" under root.
bool WriteDemoVideos(const std::filesystem::path& root);

}  // namespace demodata
