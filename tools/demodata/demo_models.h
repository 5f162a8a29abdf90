#pragma once
// The demo set's models, animations and model textures, made by our own
// code: a skinned stick soldier (24 hierarchy nodes; weapon and flash bones
// at nodes 12/13 and 20/21), a tank and a towed gun with the frame tags the
// vehicle parts read, a trivial second model, and short animations. Models
// face +Z in model space with Y up. Same bytes on every run.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kit/types.h"

namespace kit
{
class Clump;
struct Animation;
struct Frame;
}  // namespace kit

namespace demodata
{

// Writes the bytes to the file, making its folders; false when nothing or
// not everything was written.
bool WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
// Writes the clump as a model file and destroys it.
bool WriteClump(const std::filesystem::path& file, kit::Clump* clump);
// Gives every frame below and at `top` a node id in depth-first order (children in the
// order they were added) and the hierarchy (push: a sibling follows; pop: no children) to
// `top`; returns the frames in node order.
std::vector<kit::Frame*> MakeModelHierarchy(kit::Frame* top);

constexpr int kSoldierNodes = 24;
constexpr int kSoldierWeaponNode = 12;       // classes 0, 4 and 10; 13 is its flash
constexpr int kSoldierHeavyWeaponNode = 20;  // every other class; 21 is its flash
constexpr int kTankGunKey = 1050;            // weapon key on the Sherman's barrel frame
constexpr int kTankMgKey = 1006;             // weapon key on the Sherman's MG barrel frames
constexpr int kPanzerGunKey = 12051;         // the Panzer IV's: its 7.5 cm KwK 40
constexpr int kPanzerMgKey = 12005;          // and its MG 34
constexpr int kGunBarrelKey = 12050;         // weapon key on the gun's barrel frame

// Model and animation numbers the files are written under.
struct DemoModelNumbers
{
    int tankModel = 8001;  // models\vehicle\<n>.dff
    // The tank's damaged and knocked-out looks: the same frames, darker paint. The
    // tank block's rows 28 and 29 (its animation word + 27 and + 28) name them.
    int tankDamagedModel = 8002;
    int tankWreckModel = 8003;
    int gunModel = 9001;
    int tankAnimFirst = 9001;  // tank animations first..first+29 (block base + 1)
    int gunAnimFirst = 9041;
    // The German tank in its three looks, and the American anti-tank gun.
    int panzerModel = 8011;
    int panzerDamagedModel = 8012;
    int panzerWreckModel = 8013;
    int panzerAnimFirst = 9081;
    int usGunModel = 9011;
    int usGunAnimFirst = 9121;
};

enum class SoldierMove
{
    Rest,
    Walk,
    Turn,
    Fire,
    Death,
};

// Builders (the caller destroys with kit::ClumpDestroy / kit::AnimationDestroy).
// The skin texture is `skinName`, the head's "Hb_face_export".
kit::Clump* MakeDemoSoldier(const std::string& skinName);
kit::Animation* MakeDemoSoldierAnimation(SoldierMove move, float duration);
// `paint` tints every part; the frames and tags are the same for every paint.
kit::Clump* MakeDemoTank(const kit::RGBA& paint = {255, 255, 255, 255});
// kind 0 rest, 2 move (wheels roll), 4/5 turn (the sides roll opposite), 10 fire (the barrel recoils)
kit::Animation* MakeDemoTankAnimation(int kind);
kit::Clump* MakeDemoGun();
kit::Animation* MakeDemoGunAnimation(int kind);
kit::Clump* MakeDemoSecondModel();
kit::Animation* MakeDemoSecondAnimation();

// Writes every model, animation and model texture under root (the install
// tree: models\..., textures\models\...). False on any write error.
bool WriteDemoModels(const std::filesystem::path& root, const DemoModelNumbers& numbers = {});

// A 24-bit BMP of w x h pixels, RGB triples top row first.
std::vector<std::uint8_t> Bmp24(int width, int height, const std::vector<std::uint8_t>& rgbTopDown);

}  // namespace demodata
