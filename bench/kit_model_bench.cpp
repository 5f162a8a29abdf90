// Reading a skinned model from a memory image (a unit model replacement reads
// the model and four level-of-detail variants) and animating and skinning it.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/kit/frame.h"
#include "platform/kit/hanim.h"
#include "platform/kit/model.h"
#include "platform/kit/model_stream.h"

namespace
{

constexpr int kBones = 24;
constexpr int kPerBone = 24;  // a box per bone

// A chain of 24 bones under a root, each skinning 24 vertices, and a 10-step animation.
kit::Clump* MakeModel()
{
    kit::Clump* c = kit::ClumpCreate();
    kit::Frame* root = kit::FrameCreate();
    c->SetFrame(root);
    std::vector<kit::HierarchyNode> nodes(kBones);
    kit::Frame* parent = root;
    kit::Frame* first = nullptr;
    for (int i = 0; i < kBones; ++i)
    {
        kit::Frame* f = kit::FrameCreate();
        kit::FrameTranslate(f, {0, 0.1f, 0}, kit::Combine::Replace);
        kit::FrameAddChild(parent, f);
        kit::FrameSetHAnimId(f, i + 1);
        nodes[i] = {i + 1, i, i + 1 == kBones ? kit::kNodePop : 0u, nullptr};
        if (!first) first = f;
        parent = f;
    }
    kit::FrameSetHierarchy(first, kit::HierarchyCreate(nodes, 0));
    kit::HierarchyAttach(kit::FrameGetHierarchy(first));
    kit::Geometry* g = kit::GeometryCreate(kBones * kPerBone);
    g->flags |= kit::kGeometryNormals;
    auto skin = std::make_unique<kit::Skin>();
    skin->boneCount = kBones;
    for (int v = 0; v < g->vertexCount; ++v)
    {
        const int b = v / kPerBone;
        g->morphTargets[0].positions[v] = {0.1f * (v % 3), 0.1f * (b + 1), 0.1f * (v % 5)};
        g->morphTargets[0].normals.push_back({0, 0, 1});
        skin->boneIndices.push_back({static_cast<std::uint8_t>(b), 0, 0, 0});
        skin->weights.push_back({1, 0, 0, 0});
    }
    for (int b = 0; b < kBones; ++b)
        skin->inverseBind.push_back(kit::MatrixTranslation({0, -0.1f * (b + 1), 0}));
    g->skin = std::move(skin);
    g->materials.push_back(std::make_unique<kit::Material>());
    kit::Atomic* a = kit::AtomicCreate();
    a->frame = root;
    kit::AtomicSetGeometry(a, g);
    kit::GeometryDestroy(g);
    kit::ClumpAddAtomic(c, a);
    return c;
}

kit::Animation* MakeAnimation()
{
    auto* a = kit::AnimationCreate();
    a->duration = 1;
    for (int k = 0; k <= 10; ++k)
        for (int n = 0; n < kBones; ++n)
        {
            kit::KeyFrame key;
            key.time = k / 10.0f;
            key.rotation = kit::QuatFromAxisAngle({1, 0, 0}, 5.0f * (k % 3));
            key.translation = {0, 0.1f, 0};
            key.previous = k == 0 ? -1 : (k - 1) * kBones + n;
            a->keys.push_back(key);
        }
    return a;
}

void ReadSkinnedModel(benchmark::State& state)
{
    kit::Clump* model = MakeModel();
    const std::vector<std::uint8_t> bytes = kit::ClumpToBytes(model);
    kit::ClumpDestroy(model);
    for (auto _ : state)
    {
        kit::Clump* c = kit::ReadDffMemory(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(c);
        kit::ClumpDestroy(c);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(ReadSkinnedModel);

void AnimateAndSkin(benchmark::State& state)
{
    kit::Clump* c = MakeModel();
    kit::Animation* anim = MakeAnimation();
    kit::Hierarchy* h = kit::ClumpFindHierarchy(c);
    kit::Atomic* a = c->Atomics()[0];
    kit::AtomicSetHierarchy(a, h);
    kit::HierarchySetCurrentAnim(h, anim);
    std::vector<kit::V3> positions, normals;
    for (auto _ : state)
    {
        kit::HierarchyAddAnimTime(h, 0.033f);
        kit::HierarchyUpdateMatrices(h);
        kit::SkinVertices(a, a->geometry, positions, &normals);
        benchmark::DoNotOptimize(positions.data());
    }
    kit::HierarchySetCurrentAnim(h, nullptr);
    kit::AnimationDestroy(anim);
    kit::ClumpDestroy(c);
}
BENCHMARK(AnimateAndSkin);

}  // namespace
