// Posing a hierarchy step by step (the search for each node's key pair starts
// where the last update left it) gives the same bits as posing it afresh at the
// same time, whichever way and however far the time moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/kit/hanim.h"

namespace
{
constexpr int kNodes = 4;
constexpr int kKeysPerNode = 7;

// A chain of four nodes, seven keys each at uneven times (node 3 has two keys
// at one time), written with the file's key order: first keys, second keys, the rest.
kit::Animation* UnevenAnimation()
{
    auto* a = kit::AnimationCreate();
    a->duration = 2.0f;
    const float times[kKeysPerNode] = {0.0f, 0.13f, 0.4f, 0.41f, 0.9f, 1.55f, 2.0f};
    std::vector<int> last(kNodes, -1);
    for (int k = 0; k < kKeysPerNode; ++k)
        for (int node = 0; node < kNodes; ++node)
        {
            kit::KeyFrame key;
            key.time = (node == 3 && k == 3) ? times[2] : times[k];
            key.rotation = kit::QuatFromAxisAngle({node == 1 ? 1.0f : 0.0f, 1.0f, node * 0.5f},
                                                  static_cast<float>(k * 37 + node * 11));
            key.translation = {0.1f * static_cast<float>(k), 1.0f + 0.01f * static_cast<float>(node * k),
                               0.0f};
            key.previous = last[static_cast<std::size_t>(node)];
            last[static_cast<std::size_t>(node)] = static_cast<int>(a->keys.size());
            a->keys.push_back(key);
        }
    return a;
}

kit::Hierarchy* Chain()
{
    std::vector<kit::HierarchyNode> nodes;
    for (int i = 0; i < kNodes; ++i)
        nodes.push_back({i + 1, i, i + 1 == kNodes ? kit::kNodePop : 0u, nullptr});
    return kit::HierarchyCreate(nodes, 0);
}

struct TwoChains : ::testing::Test
{
    kit::Animation* anim = UnevenAnimation();
    kit::Hierarchy* stepped = Chain();
    kit::Hierarchy* fresh = Chain();

    ~TwoChains() override
    {
        kit::HierarchySetCurrentAnim(stepped, nullptr);
        kit::HierarchySetCurrentAnim(fresh, nullptr);
        kit::HierarchyDestroy(stepped);
        kit::HierarchyDestroy(fresh);
        kit::AnimationDestroy(anim);
    }

    // The pose of a hierarchy that was given the animation just now and moved to `time`.
    std::vector<kit::Matrix> FromScratch(float time)
    {
        EXPECT_TRUE(kit::HierarchySetCurrentAnim(fresh, anim));
        kit::HierarchyAddAnimTime(fresh, time);
        EXPECT_EQ(kit::HierarchyGetAnimTime(fresh), time);
        kit::HierarchyUpdateMatrices(fresh);
        return fresh->matrices;
    }

    // The chain's pose by hand from the keys: per node the last key not later than `time`
    // (the first whatever its time) blended into the next, each node on its parent.
    std::vector<kit::Matrix> ByHand(float time) const
    {
        std::vector<kit::Matrix> world;
        kit::Matrix parent;
        for (int node = 0; node < kNodes; ++node)
        {
            std::vector<const kit::KeyFrame*> keys;
            for (int k = 0; k < kKeysPerNode; ++k)
                keys.push_back(&anim->keys[static_cast<std::size_t>(k * kNodes + node)]);
            std::stable_sort(keys.begin(), keys.end(),
                             [](const kit::KeyFrame* x, const kit::KeyFrame* y)
                             { return x->time < y->time; });
            std::size_t a = 0;
            while (a + 1 < keys.size() && keys[a + 1]->time <= time) ++a;
            kit::Matrix local;
            if (a + 1 >= keys.size())
                local = kit::MatrixFromQuat(keys[a]->rotation, keys[a]->translation);
            else
            {
                const kit::KeyFrame& ka = *keys[a];
                const kit::KeyFrame& kb = *keys[a + 1];
                const float span = kb.time - ka.time;
                const float t = span > 0 ? std::clamp((time - ka.time) / span, 0.0f, 1.0f) : 0.0f;
                const kit::V3 pos =
                    kit::Add(ka.translation, kit::Scale(kit::Sub(kb.translation, ka.translation), t));
                local = kit::MatrixFromQuat(kit::QuatSlerp(ka.rotation, kb.rotation, t), pos);
            }
            kit::Matrix m;
            kit::MatrixMultiply(m, local, parent);
            world.push_back(m);
            parent = m;
        }
        return world;
    }
};

TEST_F(TwoChains, SteppedPoseEqualsThePoseFromScratchBitForBit)
{
    ASSERT_NE(stepped, nullptr);
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(kit::HierarchySetCurrentAnim(stepped, anim));
    // Forward by less than a key gap, onto key times, across several keys, back, and round the end.
    const float steps[] = {0.0f,  0.05f, 0.08f, 0.27f, 0.01f, 0.5f, 0.7f,
                           -0.3f, -1.1f, 0.0f,  0.95f, 0.45f, 1.3f, -1.9f};
    for (float s : steps)
    {
        if (s >= 0.0f)
            kit::HierarchyAddAnimTime(stepped, s);
        else
            kit::HierarchySubAnimTime(stepped, -s);
        const float time = kit::HierarchyGetAnimTime(stepped);
        SCOPED_TRACE(time);
        kit::HierarchyUpdateMatrices(stepped);
        const std::vector<kit::Matrix> expected = FromScratch(time), byHand = ByHand(time);
        ASSERT_EQ(stepped->matrices.size(), expected.size());
        ASSERT_EQ(byHand.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(std::memcmp(&stepped->matrices[i], &expected[i], sizeof(kit::Matrix)), 0)
                << "node " << i;
            EXPECT_EQ(std::memcmp(&stepped->matrices[i], &byHand[i], sizeof(kit::Matrix)), 0) << "node " << i;
        }
    }
    // Another animation starts its search again from its own first keys.
    kit::Animation* other = UnevenAnimation();
    for (kit::KeyFrame& k : other->keys) k.translation.z = 3.0f;
    ASSERT_TRUE(kit::HierarchySetCurrentAnim(stepped, other));
    kit::HierarchyAddAnimTime(stepped, 0.2f);
    kit::HierarchyUpdateMatrices(stepped);
    EXPECT_EQ(stepped->matrices[0].pos.z, 3.0f);
    kit::HierarchySetCurrentAnim(stepped, nullptr);
    kit::AnimationDestroy(other);
}
}  // namespace
