/*
 * Turns sound numbers and spoken events at battlefield points into calls on the audio layer's
 * slots. A speech event goes through a fixed table to a number and then takes the same path as a
 * numbered sound: number to file name, position to distance and pan against BattleCamera, then
 * play_3d_sound. The slot returned is what a caller passes back to move, query or stop the sound.
 * New positional sounds need a running scenario, while StartAmbient goes by a separate battle
 * screen query, which has to be installed before the battle's track can be chosen.
 */
#include "view/sound_effects.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "env/world/vecmath.h"
#include "scenario/scenario.h"
#include "util/options.h"
#include "util/random.h"
#include "view/camera.h"

namespace
{
std::function<bool()> battleScreenQuery;

bool BattleRunning()
{
    return current_scenario && current_scenario->running;
}

// Rows 0 to 35 for side 0, 36 to 71 for side 1; three variants each.
struct SpeechTable
{
    // Entries not filled below stay 0, for which FileNameFor gives an empty name, so PlaySound
    // answers -1.
    std::int32_t rows[SoundEffectPlayer::kSpeechRows][3] = {};
    SpeechTable()
    {
        auto all = [this](int row, std::int32_t n) { rows[row][0] = rows[row][1] = rows[row][2] = n; };
        auto three = [this](int row, std::int32_t n)
        {
            rows[row][0] = n;
            rows[row][1] = n + 1;
            rows[row][2] = n + 2;
        };
        for (int r = 1; r <= 6; ++r) three(r, 1000 + 3 * (r - 1));
        for (int r = 7; r <= 10; ++r) all(r, 1100 + (r - 7));
        for (int r = 11; r <= 19; ++r) three(r, 1104 + 3 * (r - 11));
        for (int r = 20; r <= 26; ++r) all(r, 1131 + (r - 20));
        for (int r = 27; r <= 32; ++r) all(r, 1200 + (r - 27));
        // The third variant repeats the first, so the draw modulo 3 in PlaySpeech picks the first
        // sound two times in three.
        rows[33][0] = 1116, rows[33][1] = 1117, rows[33][2] = 1116;
        rows[34][0] = 1119, rows[34][1] = 1120, rows[34][2] = 1119;
        all(35, 1125);
        // Side 1 takes rows 1 to 32 with 11000 added: row 1 variant 0 is 1000, so row 37 variant 0
        // is 12000. Rows 69 to 71 are set apart because they have three distinct sounds where side
        // 0 repeats some.
        for (int r = 37; r <= 68; ++r)
            for (int v = 0; v < 3; ++v) rows[r][v] = rows[r - 36][v] + 11000;
        three(69, 12116);
        three(70, 12119);
        three(71, 12125);
        all(74, 15000);
    }
};
const SpeechTable kSpeech;

bool ValidSlot(SoundSlot slot)
{
    return slot >= 1 && slot <= 29;
}
}  // namespace

void SoundEffectPlayer::SetBattleScreenQuery(std::function<bool()> query)
{
    battleScreenQuery = std::move(query);
}

std::string SoundEffectPlayer::FileNameFor(std::int32_t number)
{
    if (number < kFirstSound || number > kLastSound) return {};
    char name[24];
    if (number < 1000)
        std::snprintf(name, sizeof name, "Snd%03d.wav", static_cast<int>(number));
    else
        std::snprintf(name, sizeof name, "%d.wav", static_cast<int>(number));
    return name;
}

std::int32_t SoundEffectPlayer::SpeechSound(int row, int variant)
{
    if (row < 0 || row >= kSpeechRows || variant < 0 || variant > 2) return 0;
    return kSpeech.rows[row][variant];
}

int SoundEffectPlayer::DistanceFor(float x, float, float z)
{
    float camera[3];
    BattleCamera.GetPosition(camera);
    // Non-finite or huge differences become 1e9 before the cast, since converting a float outside
    // the range of long long is undefined. A difference of -7.9 gives 7.
    auto axis = [](float d) -> long long
    {
        if (!std::isfinite(d) || std::fabs(d) > 1e9f) return 1000000000LL;
        return std::llabs(static_cast<long long>(std::trunc(d)));
    };
    const long long dx = axis(camera[0] - x), dz = axis(camera[2] - z);
    const long long d = dx > dz ? dx : dz;
    return static_cast<int>(d > 1000000000LL ? 1000000000LL : d);
}

int SoundEffectPlayer::PanFor(float x, float y, float z)
{
    float camera[3], angles[3];
    BattleCamera.GetPosition(camera);
    BattleCamera.GetAngles(angles);
    const kit::V3 d{camera[0] - x, camera[1] - y, camera[2] - z};
    // The angle is wrapped to one turn and measured in steps of pi/8. Bounds at odd steps centre
    // each pan value: a quarter turn is step 4 and gives 1000, three quarters is step 12 and gives
    // -1000, half a turn is step 8 and gives 0, just as no turn does.
    float a = angles[0] - HeadingOf(d);
    if (!std::isfinite(a)) return 0;
    while (a > 6.2831855f) a -= 6.2831855f;
    while (a < 0.0f) a += 6.2831855f;
    const float s = a / 0.39269903f;
    if (s < 1.0f) return 0;
    if (s < 3.0f) return 500;
    if (s < 5.0f) return 1000;
    if (s < 7.0f) return 500;
    if (s < 9.0f) return 0;
    if (s < 11.0f) return -500;
    if (s < 13.0f) return -1000;
    if (s < 15.0f) return -500;
    return 0;
}

SoundSlot SoundEffectPlayer::PlaySound(std::int32_t number, float x, float y, float z, bool loop, bool steal)
{
    // Never 0 here: that is the music's slot, and a caller would move or stop the music with it.
    if (!BattleRunning()) return kNoSoundSlot;
    const std::string file = FileNameFor(number);
    if (file.empty()) return -1;
    return play_3d_sound(file, DistanceFor(x, y, z), PanFor(x, y, z), loop, steal);
}

SoundSlot SoundEffectPlayer::PlaySpeech(std::int32_t event, std::int32_t side, float x, float y, float z,
                                        bool loop)
{
    if (!BattleRunning()) return kNoSoundSlot;
    // Drawn before the row check, so an event outside the table still uses up one presentation
    // number.
    const unsigned draw = static_cast<unsigned>(HB_Util::PresentationRand());
    // Computed in 64 bits so that extreme values can't overflow before the range check. Event 5 of
    // side 1 is row 41.
    const long long row = static_cast<long long>(event) + 36LL * side;
    if (row < 0 || row >= kSpeechRows) return -1;
    const std::int32_t number = kSpeech.rows[row][draw % 3];
    return PlaySound(number, x, y, z, loop, true);
}

int SoundEffectPlayer::UpdateSound(SoundSlot slot, float x, float y, float z, bool keep)
{
    if (!ValidSlot(slot)) return 0;
    return update_3d_sound(slot, DistanceFor(x, y, z), PanFor(x, y, z), keep);
}

int SoundEffectPlayer::StopSound(SoundSlot slot)
{
    if (ValidSlot(slot)) stop_3d_sound(slot);
    return 0;
}

bool SoundEffectPlayer::IsSoundPlaying(SoundSlot slot) const
{
    return ValidSlot(slot) && is_sound_slot_playing(slot) != 0;
}

void SoundEffectPlayer::StopAll()
{
    stop_music();
    stop_all_sounds();
}

void SoundEffectPlayer::StartAmbient()
{
    stop_music();
    if (battleScreenQuery && battleScreenQuery())
    {
        // Without options the choice is 1. A choice other than 0 or 1 starts no track, and the
        // return below still keeps the menu music off.
        const std::int32_t choice = current_options ? current_options->ambient_track : 1;
        if (choice == 0)
            play_music("birds.wav");
        else if (choice == 1)
            play_music("amb_gunshotsnobirds(lower).wav");
        return;
    }
    if (!current_options || current_options->menu_music) play_music("music0.wav");
}
