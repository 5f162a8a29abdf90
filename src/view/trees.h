#pragma once
// The battlefield's trees: 24 kinds, each five meshes (level 0 drawn farthest,
// 4 nearest) with one texture, loaded once (LoadTreeModels); the trees of a
// world are placed from the world's tree placements (chunk 19,
// env/world/tree_placements.h, which also draws each tree's scale). A tree's
// position, scale and kind stay as placed. Trees are drawn raw from GL copies
// of each kind and level's model set in place for every tree of the kind
// (made at their first draw), those outside the view left out, the opaque ones
// by kind and level in few draws and the fading (near) ones after them
// farthest first, one draw each; each is a collideable sphere of radius 3
// (type tree). A kind outside 0..23 is never drawn but collides.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "env/world/collision.h"
#include "env/world/tree_placements.h"
#include "platform/kit/types.h"
#include "view/registry.h"
#include "view/render_list.h"

class FileStream;
class TerrainPatch;
struct ClumpMesh;

class Tree : public Collideable
{
public:
    static constexpr float kRadius = 3.0f;
    Tree(const kit::V3& position, float scale, std::int32_t kind);
    virtual ~Tree();

    bool FindAgainstLine(const kit::V3& start, const kit::V3& end) override;
    bool IntersectsLine(const kit::V3& start, const kit::V3& end) override;
    void UpdateBounds() override;

    Tree* previousTree = nullptr;
    Tree* nextTree = nullptr;
    kit::V3 position;
    float scale = 1;
    std::int32_t kind = 0;
    std::int32_t level = 0;
    float fade = 1;
    float distanceSquared = 0;
    std::uint8_t visible = 0;
    TerrainPatch* patch = nullptr;
    // Its place among its kind's trees in the kind's placed models (set by Trees::Place).
    std::uint32_t placedOrder = 0;
};

class TreeUpdaterRenderer final : public Updateable, public Renderable
{
public:
    static constexpr int kDrawListPlaces = 3000;
    TreeUpdaterRenderer() : Updateable(2, "TreeUpdaterRenderer"), Renderable(121, "TreeUpdaterRenderer") {}
    void Update(float dt) override;
    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }
};

namespace Trees
{
constexpr int kKinds = 24;
constexpr int kLevels = 5;
constexpr float kFadeDistanceSquared = 225.0f;
const char* KindName(int kind);
// A world load's trees in place of any before, standing on the land as it is now.
void Place(const std::vector<TreePlacement>& placements);
void FreeTrees();
// The land the trees were placed on is still loaded as it was (no unload or new load since).
bool OnCurrentLand();
Tree* First();
// The one updater and renderer while trees are present (null otherwise).
TreeUpdaterRenderer* Updater();
// The visible trees of the last visibility pass, farthest first (at most 2999).
const std::vector<Tree*>& DrawList();
// The trees the last picture drew (those of the list in the view with a model).
int DrawnLastFrame();
// The mesh of a kind and level (null when missing or out of range).
const ClumpMesh* Model(int kind, int level);
// The fade and level for a squared camera distance.
float FadeFor(float distanceSquared);
int LevelFor(float distanceSquared);
}  // namespace Trees
