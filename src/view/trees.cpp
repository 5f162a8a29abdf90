#include "view/trees.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "env/world/clump_wrapper.h"
#include "env/world/land_system.h"
#include "env/world/world_file.h"
#include "platform/gfx/device.h"
#include "platform/kit/draw/render.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"
#include "platform/kit/texture.h"
#include "util/options.h"
#include "view/clump_mesh.h"
#include "view/environment.h"
#include "view/scenery.h"

namespace
{
const char* const kNames[Trees::kKinds] = {
    "Oak",          "Oak_B",        "Oak_C",      "Maple",          "Maple_B",      "Apple",
    "Apple_B",      "Fir",          "Fir_B",      "Spruce",         "Spruce_B",     "Lompop",
    "Lompop_B",     "Bush_A",       "Bush_AB",    "Bush_B",         "Bush_C",       "Bush_D",
    "Shrubby_Tree", "apple_damage", "fir_damage", "maple_B_damage", "oak_B_damage", "oak_damage"};

std::array<std::array<std::unique_ptr<ClumpMesh>, Trees::kLevels>, Trees::kKinds> models;
std::array<kit::Texture*, Trees::kKinds> textures{};
bool modelsLoaded = false;
Tree* treeHead = nullptr;
// The land the trees were placed on, as it was then: their patches are its.
LandSystemClass* placedLand = nullptr;
std::uint32_t placedGeneration = 0;
std::unique_ptr<TreeUpdaterRenderer> updater;
std::vector<Tree*> drawList;
constexpr std::uint32_t kTreeFvf = gfx::Fvf::Xyz | gfx::Fvf::Normal | gfx::Fvf::Tex1;
static_assert(sizeof(ClumpMeshVertex) == 32, "a tree vertex is one record of kTreeFvf");
// The draw list's opaque trees by kind and level (kept between frames for their room).
std::array<std::vector<const Tree*>, Trees::kKinds * Trees::kLevels> byModel;
// How far a kind's vertices reach from its origin, at any level (scale 1).
std::array<float, Trees::kKinds> reach{};
// Each listed tree's bounding sphere and what the frustum test made of it.
std::vector<gfx::Vec3> centres;
std::vector<float> radii;
std::vector<std::uint32_t> outside;
int drawnLastFrame = 0;

// Every tree of a kind at one level, set in place once: the level's model moved
// and scaled to each tree of the kind at its first draw on a device, so that
// the kind's opaque trees need no transform each and go to GL together, with
// nothing copied per tree per frame. A chunk holds at most 65536 vertices (its
// indices are 16-bit); a tree's run is its indices in its chunk.
struct PlacedRun
{
    std::uint32_t chunk = 0, first = 0, count = 0;
};
struct PlacedModel
{
    std::vector<gfx::MeshPtr> chunks;
    std::vector<PlacedRun> runs;  // by the tree's place among its kind (Tree::placedOrder)
};
std::array<PlacedModel, Trees::kKinds * Trees::kLevels> placed;
// Each kind's trees in the order their placed models hold them: by land patch,
// so that the trees in view lie in few runs.
std::array<std::vector<Tree*>, Trees::kKinds> kindTrees;

void ForgetPlaced()
{
    for (PlacedModel& p : placed)
    {
        p.chunks.clear();
        p.runs.clear();
    }
    for (auto& list : kindTrees) list.clear();
}

// Orders each kind's trees by patch (row, then column), then along x and z.
void OrderPlaced()
{
    ForgetPlaced();
    for (Tree* t = treeHead; t; t = t->nextTree)
        if (t->kind >= 0 && t->kind < Trees::kKinds)
            kindTrees[static_cast<std::size_t>(t->kind)].push_back(t);
    // A position that is not a number sorts as 0.
    auto at = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    auto key = [&at](const Tree* t)
    {
        const float x = at(t->position.x), z = at(t->position.z);
        return std::array<float, 4>{std::floor(z / 180.0f), std::floor(x / 180.0f), x, z};
    };
    for (auto& list : kindTrees)
    {
        std::stable_sort(list.begin(), list.end(),
                         [&key](const Tree* a, const Tree* b) { return key(a) < key(b); });
        for (std::size_t i = 0; i < list.size(); ++i) list[i]->placedOrder = static_cast<std::uint32_t>(i);
    }
}

bool TreesShown()
{
    return !current_options || current_options->show_trees;
}

void ReleaseModels()
{
    for (auto& kind : models)
        for (auto& m : kind) m.reset();
    reach.fill(0.0f);
    for (PlacedModel& p : placed)
    {
        p.chunks.clear();
        p.runs.clear();
    }
    for (kit::Texture*& t : textures)
    {
        if (t) kit::TextureDestroy(t);
        t = nullptr;
    }
}

// A model vertex set in place for a tree: scaled about the model's origin and
// moved to the tree. Both drawing paths place vertices through this one
// function, so that they give the same pixels.
ClumpMeshVertex PlaceVertex(ClumpMeshVertex v, const Tree& t)
{
    v.x = v.x * t.scale + t.position.x;
    v.y = v.y * t.scale + t.position.y;
    v.z = v.z * t.scale + t.position.z;
    return v;
}

// The placed model of a kind and level on this device; null for a missing or
// empty model or when the device made no mesh.
const PlacedModel* PlacedOf(gfx::Device& d, int kind, int level)
{
    PlacedModel& p = placed[static_cast<std::size_t>(kind * Trees::kLevels + level)];
    if (!p.chunks.empty() && p.chunks.front()->Owner() == &d) return &p;
    p.chunks.clear();
    p.runs.clear();
    const ClumpMesh* model = Trees::Model(kind, level);
    const std::vector<Tree*>& trees = kindTrees[static_cast<std::size_t>(kind)];
    constexpr std::size_t kChunkVertices = 65536;
    if (!model || model->materials.empty() || model->materials[0].indices.empty() || trees.empty() ||
        model->vertices.empty() || model->vertices.size() > kChunkVertices)
        return nullptr;
    // The model's distinct vertices and its indices into them: with every
    // normal the same, the two sides of a two-sided triangle share theirs, and
    // each tree's copy holds each vertex once.
    std::vector<ClumpMeshVertex> from;
    std::vector<std::uint16_t> idx;
    {
        std::map<std::array<std::uint32_t, 8>, std::uint16_t> seen;
        for (std::uint16_t i : model->materials[0].indices)
        {
            if (i >= model->vertices.size()) return nullptr;
            std::array<std::uint32_t, 8> key;
            std::memcpy(key.data(), &model->vertices[i], sizeof key);
            const auto [at, added] = seen.emplace(key, static_cast<std::uint16_t>(from.size()));
            if (added) from.push_back(model->vertices[i]);
            idx.push_back(at->second);
        }
    }
    std::vector<ClumpMeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    bool made = true;
    auto close = [&]
    {
        if (vertices.empty()) return;
        gfx::MeshPtr m = d.CreateMesh(kTreeFvf, vertices.data(), static_cast<std::uint32_t>(vertices.size()),
                                      indices.data(), static_cast<std::uint32_t>(indices.size()));
        made = made && m;
        p.chunks.push_back(std::move(m));
        vertices.clear();
        indices.clear();
    };
    p.runs.resize(trees.size());
    for (std::size_t i = 0; i < trees.size(); ++i)
    {
        if (vertices.size() + from.size() > kChunkVertices) close();
        const auto base = static_cast<std::uint32_t>(vertices.size());
        p.runs[i] = {static_cast<std::uint32_t>(p.chunks.size()), static_cast<std::uint32_t>(indices.size()),
                     static_cast<std::uint32_t>(idx.size())};
        for (const ClumpMeshVertex& v : from) vertices.push_back(PlaceVertex(v, *trees[i]));
        for (std::uint16_t k : idx) indices.push_back(static_cast<std::uint16_t>(base + k));
    }
    close();
    if (!made)
    {
        p.chunks.clear();
        p.runs.clear();
        return nullptr;
    }
    return &p;
}

// One tree streamed from its model's vertices set in place; true when drawn.
bool DrawOneStreamed(gfx::Device& d, const Tree& t)
{
    static std::vector<ClumpMeshVertex> scratch;
    const ClumpMesh* mesh = Trees::Model(t.kind, t.level);
    if (!mesh || mesh->materials.empty()) return false;
    scratch.clear();
    for (const ClumpMeshVertex& v : mesh->vertices) scratch.push_back(PlaceVertex(v, t));
    const std::vector<std::uint16_t>& idx = mesh->materials[0].indices;
    return d.DrawIndexedPrimitive(gfx::Primitive::TriangleList, kTreeFvf, scratch.data(),
                                  static_cast<std::uint32_t>(scratch.size()), idx.data(),
                                  static_cast<std::uint32_t>(idx.size()));
}

void BindKind(gfx::Device& d, int kind, int& boundKind)
{
    if (kind == boundKind) return;
    SetStageTexture(d, textures[static_cast<std::size_t>(kind)]);
    boundKind = kind;
}

// Every tree of the list streamed from its vertices, one draw each, in the list's order.
void DrawStreamed(gfx::Device& d, gfx::Material& material)
{
    d.SetTransform(gfx::Transform::World, gfx::Matrix4{});
    int boundKind = -1;
    for (Tree* t : drawList)
    {
        if (!Trees::Model(t->kind, t->level)) continue;
        material.diffuse.a = t->fade;
        d.SetMaterial(material);
        BindKind(d, t->kind, boundKind);
        drawnLastFrame += DrawOneStreamed(d, *t);
    }
}

// The tree is one of those its kind's placed models hold (made by Trees::Place).
bool IsPlaced(const Tree& t)
{
    if (t.kind < 0 || t.kind >= Trees::kKinds) return false;
    const std::vector<Tree*>& list = kindTrees[static_cast<std::size_t>(t.kind)];
    return t.placedOrder < list.size() && list[t.placedOrder] == &t;
}

// One tree from its kind and level's placed model (streamed when that has none).
bool DrawOnePlaced(gfx::Device& d, const Tree& t)
{
    const PlacedModel* p = IsPlaced(t) ? PlacedOf(d, t.kind, t.level) : nullptr;
    if (!p) return DrawOneStreamed(d, t);
    const PlacedRun& r = p->runs[t.placedOrder];
    return d.DrawMesh(gfx::Primitive::TriangleList, *p->chunks[r.chunk], r.first, r.count);
}

// The same picture from the placed models. A tree at full fade covers what it
// draws (its texture's alpha is 0 or 1, and the alpha test drops 0), so the
// order among such trees changes no pixel: they go by kind and level, each
// kind's texture bound once, and the trees of a kind and level that lie next
// to each other in its placed model as one draw. From the first fading tree
// on (the nearest, as the list runs farthest first) the trees keep the list's
// order for blending, one draw each for its fade.
void DrawFromMeshes(gfx::Device& d, gfx::Material& material)
{
    // Trees are listed by their land patch's visibility: those wholly outside
    // the view (behind the camera, off to a side, past the far plane) draw no
    // pixel and are left out, with a margin for rounding.
    const std::size_t n = drawList.size();
    centres.resize(n);
    radii.resize(n);
    outside.resize(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const Tree* t = drawList[i];
        centres[i] = {t->position.x, t->position.y, t->position.z};
        const float r =
            t->kind >= 0 && t->kind < Trees::kKinds ? reach[static_cast<std::size_t>(t->kind)] : 0.0f;
        radii[i] = r * std::fabs(t->scale) * 1.01f + 0.1f;
    }
    d.SetTransform(gfx::Transform::World, gfx::Matrix4{});
    d.ComputeSphereVisibility(centres.data(), radii.data(), static_cast<std::uint32_t>(n), outside.data());
    std::size_t firstFading = 0;
    while (firstFading < n && drawList[firstFading]->fade >= 1.0f) ++firstFading;
    for (auto& list : byModel) list.clear();
    for (std::size_t i = 0; i < firstFading; ++i)
    {
        const Tree* t = drawList[i];
        if (outside[i] & gfx::kSphereOutsideAny) continue;
        if (Trees::Model(t->kind, t->level))
            byModel[static_cast<std::size_t>(t->kind * Trees::kLevels + t->level)].push_back(t);
    }
    material.diffuse.a = 1.0f;
    d.SetMaterial(material);
    int boundKind = -1;
    for (int k = 0; k < Trees::kKinds; ++k)
        for (int level = 0; level < Trees::kLevels; ++level)
        {
            std::vector<const Tree*>& list = byModel[static_cast<std::size_t>(k * Trees::kLevels + level)];
            if (list.empty()) continue;
            BindKind(d, k, boundKind);
            const PlacedModel* p = PlacedOf(d, k, level);
            if (!p)
            {
                for (const Tree* t : list) drawnLastFrame += DrawOneStreamed(d, *t);
                continue;
            }
            std::sort(list.begin(), list.end(),
                      [](const Tree* a, const Tree* b) { return a->placedOrder < b->placedOrder; });
            PlacedRun run;
            int trees = 0;
            auto draw = [&]
            {
                if (trees &&
                    d.DrawMesh(gfx::Primitive::TriangleList, *p->chunks[run.chunk], run.first, run.count))
                    drawnLastFrame += trees;
            };
            for (const Tree* t : list)
            {
                if (!IsPlaced(*t))
                {
                    drawnLastFrame += DrawOneStreamed(d, *t);
                    continue;
                }
                const PlacedRun& r = p->runs[t->placedOrder];
                if (trees && r.chunk == run.chunk && r.first == run.first + run.count)
                {
                    run.count += r.count;
                    ++trees;
                    continue;
                }
                draw();
                run = r;
                trees = 1;
            }
            draw();
        }
    for (std::size_t i = firstFading; i < n; ++i)
    {
        const Tree* t = drawList[i];
        if ((outside[i] & gfx::kSphereOutsideAny) || !Trees::Model(t->kind, t->level)) continue;
        material.diffuse.a = t->fade;
        d.SetMaterial(material);
        BindKind(d, t->kind, boundKind);
        drawnLastFrame += DrawOnePlaced(d, *t);
    }
}
}  // namespace

Tree::Tree(const kit::V3& p, float s, std::int32_t k)
    : Collideable(CollisionType::Tree), position(p), scale(s), kind(k)
{
    nextTree = treeHead;
    if (treeHead) treeHead->previousTree = this;
    treeHead = this;
}

Tree::~Tree()
{
    if (previousTree)
        previousTree->nextTree = nextTree;
    else if (treeHead == this)
        treeHead = nextTree;
    if (nextTree) nextTree->previousTree = previousTree;
}

void Tree::UpdateBounds()
{
    SphereNode& r = sphereTree.Root();
    r.x = position.x;
    r.y = position.y;
    r.z = position.z;
    r.radius = kRadius;
    r.radiusSquared = kRadius * kRadius;
}

bool Tree::IntersectsLine(const kit::V3& start, const kit::V3& end)
{
    return SegmentNearSphere(start, end, position, kRadius);
}

bool Tree::FindAgainstLine(const kit::V3& start, const kit::V3& end)
{
    return SegmentNearSphere(start, end, position, kRadius) && HitList.Add(this, position);
}

const char* Trees::KindName(int kind)
{
    return kind >= 0 && kind < kKinds ? kNames[kind] : "";
}

float Trees::FadeFor(float d)
{
    if (d >= kFadeDistanceSquared) return 1.0f;
    return std::max(d / kFadeDistanceSquared, 0.02f);
}

int Trees::LevelFor(float d)
{
    const float limits[kLevels] = {160000.0f, 62500.0f, 10000.0f, 2500.0f, 25.0f};
    for (int i = 0; i < kLevels; ++i)
        if (d > limits[i]) return i;
    return 4;
}

const ClumpMesh* Trees::Model(int kind, int level)
{
    if (kind < 0 || kind >= kKinds || level < 0 || level >= kLevels) return nullptr;
    return models[static_cast<std::size_t>(kind)][static_cast<std::size_t>(level)].get();
}

Tree* Trees::First()
{
    return treeHead;
}

TreeUpdaterRenderer* Trees::Updater()
{
    return updater.get();
}

const std::vector<Tree*>& Trees::DrawList()
{
    return drawList;
}

void Trees::FreeTrees()
{
    updater.reset();
    ForgetPlaced();
    while (treeHead) delete treeHead;
    drawList.clear();
}

bool LoadTreeModels()
{
    Trees::FreeTrees();
    ReleaseModels();
    for (int k = 0; k < Trees::kKinds; ++k)
    {
        for (int i = 0; i < Trees::kLevels; ++i)
        {
            const std::string path =
                std::string("models\\trees\\") + kNames[k] + "_" + std::to_string(i) + ".dff";
            kit::Clump* c = kit::ReadDffFile(path);
            if (!c) continue;
            std::unique_ptr<ClumpMesh> mesh = MeshFromClump(c);
            kit::ClumpDestroy(c);
            if (!mesh) continue;
            for (ClumpMeshVertex& v : mesh->vertices)
            {
                v.nx = 0;
                v.ny = 1;
                v.nz = 0;
            }
            for (const ClumpMeshVertex& v : mesh->vertices)
                reach[static_cast<std::size_t>(k)] = std::max(reach[static_cast<std::size_t>(k)],
                                                              std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
            models[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = std::move(mesh);
        }
        // Loaded with the colour key: black shows the ground between the leaves.
        textures[static_cast<std::size_t>(k)] = kit::TextureReadColourKeyed(std::string(kNames[k]) + ".bmp");
    }
    drawList.clear();
    modelsLoaded = true;
    return true;
}

void ReleaseTreeModels()
{
    Trees::FreeTrees();
    ReleaseModels();
    modelsLoaded = false;
}

void Trees::Place(const std::vector<TreePlacement>& placements)
{
    FreeTrees();
    updater = std::make_unique<TreeUpdaterRenderer>();
    kit::TextureSetMipmapping(false);
    kit::TextureSetAutoMipmapping(false);
    EnvironmentObjects o;
    GetEnvironmentObjects(o);
    LandSystemClass* land = o.land;
    placedLand = land;
    placedGeneration = land ? land->Generation() : 0;
    for (const TreePlacement& tree : placements)
    {
        const float x = tree.x, z = tree.z;
        float y = 0;
        if (land && land->heightField) land->heightField->GetHeight(x, z, y);
        Tree* t = new Tree({x, y, z}, tree.scale, tree.kind);
        // A tree off the land (or at a position that is not a number) is on no patch.
        if (land && x >= 0 && z >= 0 && x < 180.0f * static_cast<float>(land->CountX()) &&
            z < 180.0f * static_cast<float>(land->CountZ()))
            t->patch =
                land->GetPatch(static_cast<std::int32_t>(x / 180.0f), static_cast<std::int32_t>(z / 180.0f));
        t->UpdateBounds();
    }
    OrderPlaced();
}

bool Trees::OnCurrentLand()
{
    EnvironmentObjects o;
    GetEnvironmentObjects(o);
    return o.land == placedLand && (!o.land || o.land->Generation() == placedGeneration);
}

void TreeUpdaterRenderer::Update(float)
{
    // The battle may unload or replace its world before the view hears of it: trees
    // on patches that are gone go with them.
    if (treeHead && !Trees::OnCurrentLand())
    {
        ForgetPlaced();
        while (treeHead) delete treeHead;
        drawList.clear();
    }
    if (!treeHead || !TreesShown()) return;
    float camera[3];
    GetEnvironmentCameraPosition(camera);
    drawList.clear();
    for (Tree* t = treeHead; t; t = t->nextTree)
    {
        t->level = 4;
        t->visible = t->patch && t->patch->visible;
        if (!t->visible) continue;
        const float dx = t->position.x - camera[0], dy = t->position.y - camera[1],
                    dz = t->position.z - camera[2];
        t->distanceSquared = dx * dx + dy * dy + dz * dz;
        t->fade = Trees::FadeFor(t->distanceSquared);
        t->level = Trees::LevelFor(t->distanceSquared);
        drawList.push_back(t);
    }
    // Farthest first; with more than 2999 visible the farthest are left out (the near ones matter more).
    std::stable_sort(drawList.begin(), drawList.end(),
                     [](const Tree* a, const Tree* b) { return a->distanceSquared > b->distanceSquared; });
    if (drawList.size() > kDrawListPlaces - 1)
        drawList.erase(drawList.begin(), drawList.end() - (kDrawListPlaces - 1));
}

int Trees::DrawnLastFrame()
{
    return drawnLastFrame;
}

void TreeUpdaterRenderer::Render()
{
    drawnLastFrame = 0;
    gfx::Device* d = SceneryDevice();
    if (!d || !treeHead || !TreesShown() || drawList.empty() || !Trees::OnCurrentLand()) return;
    using RS = gfx::RenderState;
    using SS = gfx::StageState;
    d->SetTextureStageState(0, SS::AlphaArg1, gfx::Arg::Current);
    // The leaves' texture carries its colour key as alpha: the fade times that
    // alpha, so the alpha test drops the keyed texels between the leaves.
    const std::uint32_t alphaOp = d->GetTextureStageState(0, SS::AlphaOp);
    d->SetTextureStageState(0, SS::AlphaOp, gfx::TexOp::Modulate);
    d->SetTextureStageState(0, SS::AlphaArg2, gfx::Arg::Texture);
    d->SetRenderState(RS::CullMode, gfx::Cull::None);
    d->SetTextureStageState(0, SS::MinFilter, gfx::Filter::Point);
    d->SetTextureStageState(0, SS::MagFilter, gfx::Filter::Point);
    d->SetRenderState(RS::AlphaBlendEnable, 1);
    d->SetRenderState(RS::AlphaTestEnable, 1);
    d->SetRenderState(RS::AlphaFunc, gfx::Cmp::NotEqual);
    d->SetRenderState(RS::AlphaRef, 0);
    d->SetTextureStageState(0, SS::AddressU, gfx::Address::Wrap);
    d->SetTextureStageState(0, SS::AddressV, gfx::Address::Wrap);
    gfx::Material material;
    material.diffuse = {0.75f, 0.75f, 0.75f, 1.0f};
    material.ambient = {1, 1, 1, 1};
    material.specular = {0, 0, 0, 1};
    material.emissive = {0, 0, 0, 1};
    if (kit::ModelBuffers())
        DrawFromMeshes(*d, material);
    else
        DrawStreamed(*d, material);
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, SS::MinFilter, gfx::Filter::Linear);
    d->SetTextureStageState(0, SS::MagFilter, gfx::Filter::Linear);
    d->SetRenderState(RS::CullMode, gfx::Cull::CW);
    d->SetRenderState(RS::AlphaBlendEnable, 0);
    d->SetRenderState(RS::AlphaTestEnable, 0);
    d->SetTextureStageState(0, SS::AlphaOp, alphaOp);
    d->SetTextureStageState(0, SS::AlphaArg2, gfx::Arg::Texture);
}
