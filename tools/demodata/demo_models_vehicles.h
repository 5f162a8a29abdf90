#pragma once
// The demo set's tanks and guns, built by our own code with the frame tags the
// vehicle parts read (wheels "1 <roll length>" and "2 <roll length>", the
// turret "100 360 360", mounts, barrels naming their weapon keys, the muzzle
// "200", the collision box "2000" and the hidden stowage "3000"), and their
// animation blocks. Models face +Z with Y up; +X
// is the vehicle's left. Same bytes every run.
//
// Each model has three looks over the same frames and tags: whole, damaged
// (scorched paint, its skirts and stowage shot away) and knocked out (burnt
// out, the gun drooping, a track thrown).

namespace kit
{
class Clump;
struct Animation;
}  // namespace kit

namespace demodata
{

enum class VehicleModel
{
    Sherman,   // M4 medium tank: olive drab, white stars, a rounded cast turret, a short 75 mm gun
    PanzerIV,  // Panzer IV: dark yellow with green, crosses, a boxy turret, the long 75 mm gun, skirts
    Pak40,     // German 75 mm anti-tank gun: split trail, shield, muzzle brake, grey
    Gun57,     // American 57 mm anti-tank gun: olive drab, flat shield
};

// condition 0 whole, 1 damaged, 2 knocked out.
kit::Clump* MakeVehicleModel(VehicleModel model, int condition);
// Clip of the block's relative index `kind` (1 rest, 2 move: the wheels roll, 4/5 turn: the
// two sides roll against each other, 10 fire: the barrel recoils; others rest).
kit::Animation* MakeVehicleClip(VehicleModel model, int kind);

}  // namespace demodata
