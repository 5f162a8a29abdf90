#pragma once
// The view following the battle's world: after a set-up step (or any step
// that may have loaded or unloaded it) the program asks whether the world
// changed since the view last looked, and the view prepares its drawing for
// the world now loaded or lets go of the one that went. The battle never waits
// for this: it loads its world alone (scenario/battle_world.h). Main thread only.

#include <cstdint>
#include <string>

struct WorldViewChange
{
    // The world changed since the last look (loaded, unloaded or replaced).
    bool changed = false;
    // A world is loaded now, from `path`.
    bool loaded = false;
    std::string path;
    // A load failed since the last look: the message for the player ("" when none).
    std::string failure;
};

// Brings the view in line with the battle's world: on a change it empties its
// side of the old world and, when one is loaded, prepares the new one
// (PrepareWorldView in view/environment.h). Nothing when nothing changed.
WorldViewChange SyncWorldView();
// The generation the view last prepared (tests).
std::uint32_t WorldViewGeneration();
