#pragma once
// The posture and hatch choices of the think step as plain functions.

// Stance 0 prone or 1 crouch for a weapon model code (-1 none) and the soldier's situation.
int posture_for_weapon(int modelCode, int concealment, int danger, int nearestEnemyDistance);
// -1 close, 1 open, 0 leave the hatch: order kind and validity, the order's
// distance d, and whether the group was engaged within 30 s.
int hatch_decision(int orderKind, bool orderValid, int d, bool recentlyEngaged);
