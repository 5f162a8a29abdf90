#pragma once
#include <cstdint>

// The network-aware screen loaded last: 5 multiplayer, 6 host lobby, 7 join
// lobby, 8 scenario selection, 9 briefing text, 10 map, 11 task force,
// 12 battle, 13 debriefing; 0 before any of them.
extern std::int32_t CurrentScreenId;

inline constexpr std::int32_t SCREEN_MULTIPLAYER = 5;
inline constexpr std::int32_t SCREEN_MP_HOST = 6;
inline constexpr std::int32_t SCREEN_MP_JOIN = 7;
inline constexpr std::int32_t kBattleScreenId = 12;
