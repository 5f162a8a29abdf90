#pragma once
// Pure functions over weapon rows that fire control and damage use, and the
// data-file utilities of the readers and teams. Ammunition types are 0-4; a
// type outside that range rates as nothing.

#include <array>
#include <cstdint>
#include <cstdio>

#include "scenario/data_bases.h"

// 0-100 by range, 500 for weapons without fall-off, 0 out of range.
int accuracy_at_range(const weapon_row& w, int type, int range);
// By 100-unit bands rounding from 50; the band stops at the table's last value.
int penetration_at_range(const weapon_row& w, int type, int range);
int blast_penetration(const weapon_row& w, int type, int distance);
// 1..999.
int blast_strength(const weapon_row& w, int type);
// Target mode 0 infantry, 1 vehicle, -1 or 5000 any.
bool weapon_suits(const weapon_row& w, int mode, int type, int range);
// Score by which a soldier picks weapon and type; -2 for a row outside the table.
int fire_power_score(const weapon_table& table, int row, int range, int mode, int type);

// One line of at most n - 1 characters (line end included) into buffer;
// returns its length, 0 at the end of the file.
int read_line(char* buffer, int n, std::FILE* file);
// Lines after the three header lines; the file is rewound.
int count_data_rows(std::FILE* file);

inline constexpr int kPermutationCapacity = 500;
// A random order of 0 .. n-1 drawn with the simulation's rand (repeats are
// redrawn) in the first n entries of the shared array. n is limited to 500;
// n <= 0 leaves it unchanged.
const std::array<std::int32_t, kPermutationCapacity>& random_permutation(int n);
