#pragma once
// The demo set's soldiers: a skinned figure of 24 bones (pelvis, spine, head,
// two arms and legs, helmet, pack, belt, a canteen or gas-mask canister, and
// the two weapon bones with their muzzle flashes at nodes 12/13 and 20/21),
// dressed by side (US olive drab with the round M1 helmet, leggings and web
// gear; German field grey with the flared steel helmet, jackboots and the
// gas-mask canister) and armed by model (rifle, machine gun or submachine
// gun). Its animations are posed from joint angles: every relative index of
// the animation tables has a clip in its stance (prone, crouched, standing).
// Models face +Z with Y up; +X is the soldier's left. Same bytes every run.

#include <string>

namespace kit
{
class Clump;
struct Animation;
}  // namespace kit

namespace demodata
{

enum class SoldierWeapon
{
    Rifle,       // held on the rifle classes' bone (node 12)
    MachineGun,  // also on node 12: the light machine guns are of the rifle class
    Submachine,  // on the other classes' bone (node 20)
};

// The uniform texture names the game patches decide the side: "ge_skin_export"
// dresses a German, anything else an American. `detail` 0 is the nearest
// model; 1-4 are the level-of-detail variants, each plainer than the last.
kit::Clump* MakeSoldierFigure(const std::string& skinName, SoldierWeapon weapon, int detail);

// The clip of relative index `rel` (0-143) of an infantry block, for a model that holds
// `weapon`, lasting `duration` seconds (ten even steps, looping clips end where they start).
kit::Animation* MakeSoldierClip(int rel, SoldierWeapon weapon, float duration);

// The stance a relative index plays in: 0 prone, 1 crouched, 2 standing.
int ClipStance(int rel);

}  // namespace demodata
