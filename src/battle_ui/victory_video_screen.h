#pragma once
// The result video: one of ten videos chosen by the local side and its result
// level, over black. Space, Escape, Return, keypad Enter or the left button
// held skips it (a held key counts); after the end or the skip the screen
// waits 4 s on black and returns to the debriefing. Without a video (no
// result, no side, a missing file) it returns in its first Update, and the
// debug output says which of these it was and which file.

#include <string>

#include "ui/game_window.h"
#include "ui/video.h"

inline constexpr const char* kResultVideos[2][5] = {
    {"AMMDefeat.avi", "AMDefeat.avi", "AMDraw.avi", "AMVictory.avi", "AMMVictory.avi"},
    {"GEMDefeat.avi", "GEDefeat.avi", "GEDraw.avi", "GEVictory.avi", "GEMVictory.avi"}};

class VictoryVideoScreen : public GameWindowClass
{
public:
    VictoryVideoScreen();
    ~VictoryVideoScreen() override;
    bool HandleInput(float) override { return false; }
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    bool playing = true;
    float afterVideoTimer = 4.0f;
    HB_Util::RefPtr<HB_Util::Video> video;
    // Why the last Load found no video; empty when one opened.
    std::string noVideoReason;
};

VictoryVideoScreen& TheVictoryVideoScreen();

// The video file of a side (0 or 1) and result level (0-4); empty otherwise.
std::string ResultVideoName(int side, int level);

// How the screen opens a video (tests put in their own); returns the previous
// one. A null answer may say why in `error`.
using ResultVideoOpener = HB_Util::Video* (*)(const std::string& name, std::string* error);
ResultVideoOpener SetResultVideoOpener(ResultVideoOpener opener);
