#pragma once
// A model shown on the battlefield: a kit clump placed in the environment's
// world at a position with heading, pitch and roll, with collision spheres
// that lines of fire and picks can hit, and an optional animation.
//
// Every wrapper stands on one global list (newest first) from construction to
// destruction; CleanupAllClumps deletes what is left at shut-down, so wrappers
// must be made with new when they may outlive their owner.
//
// Ownership: the wrapper owns its clump and the animation it read; a shared
// animation (UseSharedAnimation) is kept alive by its shared pointer. The
// animation's time is driven by the owner. Positions are relative to the
// world's origin. Setters take effect when the wrapper is next placed (Place).
// Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "env/world/collision.h"
#include "platform/kit/types.h"

namespace kit
{
class Clump;
struct Atomic;
struct Animation;
struct Hierarchy;
}  // namespace kit

// Load modes.
namespace ClumpLoadMode
{
enum : std::int32_t
{
    Tagged = 2,         // spheres only for atomics whose frame text says "2000" (else one per atomic)
    NoCollision = 101,  // never hit
    PerAtomic = 0       // any other value: one sphere per atomic
};
}

// True when the segment (not the infinite line) passes within `radius` of the centre.
bool SegmentNearSphere(const kit::V3& start, const kit::V3& end, const kit::V3& centre, float radius);

class ClumpWrapperClass : public Collideable
{
public:
    static constexpr int kMaxSpheres = 528;
    static constexpr std::uint32_t kFlagInWorld = 4;
    static constexpr std::uint32_t kFlagAnimated = 8;

    ClumpWrapperClass();
    virtual ~ClumpWrapperClass();

    // Replaces the model by the file's (a game path); false leaves the wrapper
    // empty with the name kept. The model goes into the environment's world.
    bool Load(const std::string& path, std::int32_t mode);
    // As Load with one sphere per atomic; the caller keeps the image.
    bool LoadFromMemory(const void* data, std::size_t size);
    // As LoadFromMemory with a clump made before; the wrapper takes it (null: false, empty).
    bool LoadClump(kit::Clump* clump);
    void Unload();
    // Destroys the clump only; flags other than in-world and the spheres stay.
    void DestroyClump();
    void AddToWorld();
    void RemoveFromWorld();
    // Reads an animation and makes it current on the clump's hierarchy; false
    // when none could be read. Without a hierarchy the animated flag is cleared.
    bool LoadAnimationFile(const std::string& path);
    bool LoadAnimationMemory(const void* data, std::size_t size);
    // As LoadAnimationMemory with an animation read before (null: none could be read).
    bool UseSharedAnimation(std::shared_ptr<kit::Animation> animation);

    void SetPosition(const kit::V3& p) { position_ = p; }
    void GetPosition(kit::V3& out) const { out = position_; }
    float GetHeading() const { return heading_; }
    void SetHeading(float h) { heading_ = h; }
    float GetPitch() const { return pitch_; }
    void SetPitch(float p) { pitch_ = p; }
    float GetRoll() const { return roll_; }
    void SetRoll(float r) { roll_ = r; }
    // (sin h, 0, -cos h) and the forward vector of h + pi/2.
    void GetForward(kit::V3& out) const;
    void GetSide(kit::V3& out) const;
    float GetRadius() const { return sphereTree.Root().radius; }
    static float PitchBetween(const kit::V3& a, const kit::V3& b);
    static float RollBetween(const kit::V3& a, const kit::V3& b);

    // Moves the model's frame and its collision spheres to the position and
    // angles set (the view does it for every wrapper once per frame step).
    void Place();
    bool FindAgainstLine(const kit::V3& start, const kit::V3& end) override;
    bool IntersectsLine(const kit::V3& start, const kit::V3& end) override;
    void UpdateBounds() override;

    kit::Clump* GetClump() const { return clump_; }
    const char* GetName() const { return fileName_; }
    std::uint32_t GetFlags() const { return flags_; }
    int GetSphereCount() const { return sphereCount_; }
    kit::Atomic* GetSphereAtomic(int i) const { return (i >= 0 && i < sphereCount_) ? slots_[i] : nullptr; }
    kit::Hierarchy* GetHierarchy() const { return hierarchy_; }

    ClumpWrapperClass* nextWrapper = nullptr;

private:
    bool FinishLoad(std::int32_t mode);
    void BuildSpheres(bool tagged);
    void LinkSpheres();
    bool UseAnimation(kit::Animation* animation);
    void DropAnimation();

    char fileName_[80] = {};
    kit::Clump* clump_ = nullptr;
    kit::V3 position_{0, 0, 0};
    float heading_ = 0, pitch_ = 0, roll_ = 0;
    std::array<kit::Atomic*, kMaxSpheres> slots_{};
    int sphereCount_ = 0;
    kit::Animation* animation_ = nullptr;
    std::shared_ptr<kit::Animation> sharedAnimation_;  // set when animation_ is shared
    kit::Hierarchy* hierarchy_ = nullptr;
    std::uint32_t flags_ = 0;
};

ClumpWrapperClass* FirstClumpWrapper();
// Deletes every wrapper (one debug line for each still in the world).
void CleanupAllClumps();
