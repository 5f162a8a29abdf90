#pragma once
// The battle's front end to the audio layer: sounds by number at a point on the
// battlefield, heard from the battle camera; spoken events by event and side;
// the ambient track on the application switch.
//
// Slots: PlaySound and PlaySpeech return the positional slot (1..23), or
// kNoSoundSlot (30) when nothing plays, also while no battle runs (never 0, the
// music slot); -1 for a number or row outside the tables. UpdateSound, StopSound
// and IsSoundPlaying act only on slots 1..29; callers treat 0, 30 and -1 as "no sound".
//
// The speech variant comes from the presentation generator, never the
// simulation's, so that the two machines of a network game stay in step.
// Without an open audio layer every call does nothing. Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "view/audio/audio_layer.h"

class SoundEffectPlayer
{
public:
    static constexpr std::int32_t kFirstSound = 1;
    static constexpr std::int32_t kLastSound = 12205;
    static constexpr int kSpeechRows = 75;

    // "Snd007.wav" below 1000, "1000.wav" from there; empty outside 1..12205.
    static std::string FileNameFor(std::int32_t number);
    // The table's sound for the row and variant 0..2; 0 for none or outside the table.
    static std::int32_t SpeechSound(int row, int variant);

    SoundSlot PlaySound(std::int32_t number, float x, float y, float z, bool loop, bool steal = false);
    SoundSlot PlaySpeech(std::int32_t event, std::int32_t side, float x, float y, float z, bool loop = false);
    // Moves a looping sound: distance and pan from the camera; keep false lets it end.
    int UpdateSound(SoundSlot slot, float x, float y, float z, bool keep);
    int StopSound(SoundSlot slot);
    bool IsSoundPlaying(SoundSlot slot) const;
    // Larger of the truncated x and z differences to the camera; height does not count.
    static int DistanceFor(float x, float y, float z);
    static int PanFor(float x, float y, float z);
    void StopAll();
    // The battle screen's ambient track by the options' choice, else the menu music when on.
    void StartAmbient();

    // True while the battle screen is current; installed by the program (empty: never).
    static void SetBattleScreenQuery(std::function<bool()> query);
};
