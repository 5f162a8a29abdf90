#pragma once
// Basic training: five schools, each a one-player game against the computer
// (game kind 3, the school's scenario from "game\Basic\", 15 minutes). A
// school's picture follows the last school hovered. A click fades out and
// leaves 0.45 s later for the task-force screen, Back for the main menu.
// Entering tears down a battle left over and clears the time limit.

#include <cstdint>

#include "ui/game_window.h"

inline constexpr const char* SCHOOL_NCO = "NCO School";
inline constexpr const char* SCHOOL_COMMUNICATIONS = "Communications School";
inline constexpr const char* SCHOOL_VIEWING = "Viewing the Battlefield";
inline constexpr const char* SCHOOL_INFANTRY = "Infantry School";
inline constexpr const char* SCHOOL_ARMOR = "Armor School";
inline constexpr const char* kSchoolNames[5] = {SCHOOL_NCO, SCHOOL_COMMUNICATIONS, SCHOOL_VIEWING,
                                                SCHOOL_INFANTRY, SCHOOL_ARMOR};

class BasicTrainingScreen : public GameWindowClass
{
public:
    BasicTrainingScreen();
    bool HandleInput(float dt) override;
    void Render() override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;

    std::int32_t choice = -1;  // 0-4 a school, 6 back
    float leaveDelay = 1.0f;
};

BasicTrainingScreen& TheBasicTrainingScreen();
