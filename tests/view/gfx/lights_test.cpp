// The light system: chunk 23, kit lights in the world, and the device lights
// around a drawing pass.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "platform/kit/world.h"
#include "view/environment.h"
#include "view/lights.h"

namespace
{
// The part of a light record that the tests vary. A default Rec is neither on nor active, which
// stands for a slot that must yield no kit light; name, range and direction are the same pattern
// for every record and come from Body.
struct Rec
{
    std::uint8_t active = 0, on = 0;
    std::int32_t kind = 3;
    float diffuse[4] = {1, 1, 1, 1};
};

// A chunk 23 body: ambient and the given records at their indexes.
std::vector<std::uint8_t> Body(const float (&ambient)[4], const std::vector<std::pair<int, Rec>>& recs)
{
    // Zero filling makes every record that isn't listed read as off, and it also ends the names
    // written below. Ambient sits at byte 4, records start at byte 20 and are 182 bytes apart, so
    // record 3 begins at 20 + 546 = 566.
    std::vector<std::uint8_t> b(LightSystemClass::kChunkBodySize, 0);
    std::memcpy(&b[4], ambient, 16);
    for (const auto& [i, r] : recs)
    {
        std::uint8_t* p = &b[20 + 182 * i];
        p[0] = r.active;
        p[1] = r.on;
        // Only the four letters are copied; the zero that ends the string is already in the
        // buffer.
        std::memcpy(p + 2, "lamp", 4);
        std::memcpy(p + 22, &r.kind, 4);
        // The range carries the record's index, 103 for record 3 and 110 for record 10, so a test
        // can tell which record a device light came from.
        const float range = 100.0f + static_cast<float>(i);
        std::memcpy(p + 30, &range, 4);
        std::memcpy(p + 34, r.diffuse, 16);
        const float dir[3] = {0, -1, 0};
        std::memcpy(p + 110, dir, 12);
    }
    return b;
}

class LightsTest : public envgfx::DeviceTest
{
protected:
    LightsTest()
    {
        kit::BBox box;
        box.sup = {1000, 1000, 1000};
        box.inf = {-1000, -1000, -1000};
        world_ = kit::WorldCreate(box);
        SetEnvironmentWorld(world_);
        lights_ = std::make_unique<LightSystemClass>();
        lights_->SetDevice(&Dev());
    }
    // The light system goes first, while the world that holds its kit lights still exists. The
    // environment then lets go of the world before it is destroyed, so nothing is left pointing at
    // freed memory.
    ~LightsTest() override
    {
        lights_.reset();
        SetEnvironmentWorld(nullptr);
        kit::WorldDestroy(world_);
    }
    kit::World* world_ = nullptr;
    std::unique_ptr<LightSystemClass> lights_;
};

TEST_F(LightsTest, RecordsThatAreOnBecomeDeviceLightsInRecordOrder)
{
    Rec a, b;
    a.on = b.on = 1;
    a.active = 1;
    a.kind = 1;
    b.kind = 2;
    const float amb[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    std::vector<std::uint8_t> body = Body(amb, {{3, a}, {10, b}, {20, Rec{}}});
    // All 20 bytes are overwritten, so the field has no terminator of its own; the name read back
    // must be cut to 19 letters.
    std::memset(&body[20 + 182 * 20 + 2], 'x', 20);  // a name filling its field
    ASSERT_TRUE(lights_->ReadBody(body.data(), LightSystemClass::kChunkBodySize));
    EXPECT_STREQ(lights_->Record(20).name, std::string(19, 'x').c_str());
    EXPECT_STREQ(lights_->Record(3).name, "lamp");
    // On and active: in the world; on and inactive: a kit light outside it; off: none.
    ASSERT_NE(lights_->Record(3).light, nullptr);
    EXPECT_EQ(kit::LightGetWorld(lights_->Record(3).light), world_);
    EXPECT_EQ(kit::LightGetType(lights_->Record(3).light), kit::LightType::Point);
    ASSERT_NE(lights_->Record(10).light, nullptr);
    EXPECT_EQ(kit::LightGetWorld(lights_->Record(10).light), nullptr);
    EXPECT_EQ(lights_->Record(20).light, nullptr);
    EXPECT_EQ(kit::LightGetWorld(lights_->AmbientLight()), world_);

    // Both states get values that applying the lights will change, so the checks after
    // RestoreDevice can tell kept values from applied ones.
    Dev().SetRenderState(gfx::RenderState::Lighting, 0);
    Dev().SetRenderState(gfx::RenderState::Ambient, 0x11223344);
    lights_->ApplyToDevice();
    EXPECT_EQ(lights_->AppliedCount(), 2);
    // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127 (7F), 0.25 gives 63 (3F) and
    // 1.0 gives FF, below an opaque alpha.
    EXPECT_EQ(Dev().GetRenderState(gfx::RenderState::Ambient), 0xFF7F3FFFu);
    EXPECT_EQ(Dev().GetRenderState(gfx::RenderState::Lighting), 1u);
    gfx::Light l0, l1;
    ASSERT_TRUE(Dev().GetLight(0, l0));
    ASSERT_TRUE(Dev().GetLight(1, l1));
    EXPECT_EQ(l0.type, gfx::LightType::Point);
    EXPECT_FLOAT_EQ(l0.range, 103.0f);
    EXPECT_EQ(l1.type, gfx::LightType::Spot);
    EXPECT_FLOAT_EQ(l1.range, 110.0f);
    EXPECT_TRUE(Dev().IsLightEnabled(0));
    // Record 10 is on but not active: it takes slot 1 and counts as applied, yet stays disabled.
    EXPECT_FALSE(Dev().IsLightEnabled(1));
    // A second apply before the restore changes nothing (the kept states stay the first ones).
    Dev().SetRenderState(gfx::RenderState::Ambient, 0x55);
    lights_->ApplyToDevice();
    EXPECT_EQ(Dev().GetRenderState(gfx::RenderState::Ambient), 0x55u);
    lights_->RestoreDevice();
    // The pass leaves nothing behind: the kept states and no light enabled.
    EXPECT_EQ(Dev().GetRenderState(gfx::RenderState::Ambient), 0x11223344u);
    EXPECT_EQ(Dev().GetRenderState(gfx::RenderState::Lighting), 0u);
    EXPECT_FALSE(Dev().IsLightEnabled(0));
    EXPECT_FALSE(lights_->IsApplied());
}

TEST_F(LightsTest, KindChangeReplacesTheKitLight)
{
    Rec a;
    a.on = a.active = 1;
    a.kind = 1;
    const float amb[4] = {0.3f, 0.3f, 0.3f, 1};
    ASSERT_TRUE(lights_->ReadBody(Body(amb, {{0, a}}).data(), LightSystemClass::kChunkBodySize));
    EXPECT_EQ(kit::LightGetType(lights_->Record(0).light), kit::LightType::Point);
    lights_->Record(0).kind = 2;
    // The kind is written straight into the record, so the dirty mark has to go with it; the swap
    // itself happens in Update.
    lights_->Record(0).dirty = 1;
    lights_->Update(0.1f);
    ASSERT_NE(lights_->Record(0).light, nullptr);
    EXPECT_EQ(kit::LightGetType(lights_->Record(0).light), kit::LightType::Spot);
    EXPECT_EQ(kit::LightGetWorld(lights_->Record(0).light), world_);
    // The old point light must not stay behind, and the new light must not bring a clump into the
    // world.
    EXPECT_EQ(kit::WorldClumps(world_).size(), 0u);
}

TEST_F(LightsTest, ResetSwitchesOffInactiveLightsToo)
{
    Rec on, idle;
    on.on = on.active = 1;
    // This light has a kit light outside the world, so a reset that looked only at lights in the
    // world would miss it.
    idle.on = 1;
    const float amb[4] = {0.3f, 0.3f, 0.3f, 1};
    ASSERT_TRUE(lights_->ReadBody(Body(amb, {{0, on}, {1, idle}}).data(), LightSystemClass::kChunkBodySize));
    lights_->Reset();
    lights_->Update(0.1f);
    EXPECT_EQ(lights_->Record(0).light, nullptr);
    EXPECT_EQ(lights_->Record(1).light, nullptr);
    // A next world without chunk 23 sets no device light.
    lights_->ApplyToDevice();
    EXPECT_EQ(lights_->AppliedCount(), 0);
    lights_->RestoreDevice();
}

TEST_F(LightsTest, DeviceGetsNoMoreLightsThanItHas)
{
    std::vector<std::pair<int, Rec>> recs;
    // 64 records are all on and active, so the device's limit decides how many are applied.
    for (int i = 0; i < 64; ++i)
    {
        Rec r;
        r.on = r.active = 1;
        recs.push_back({i, r});
    }
    const float amb[4] = {0.3f, 0.3f, 0.3f, 1};
    ASSERT_TRUE(lights_->ReadBody(Body(amb, recs).data(), LightSystemClass::kChunkBodySize));
    lights_->ApplyToDevice();
    EXPECT_EQ(lights_->AppliedCount(), gfx::Device::kMaxLights);
    lights_->RestoreDevice();
}

TEST_F(LightsTest, WrongSizedBodyChangesNothing)
{
    Rec a;
    a.on = a.active = 1;
    const float amb[4] = {0.1f, 0.2f, 0.3f, 1};
    const auto body = Body(amb, {{0, a}});
    // Only the stated size is one byte short; the buffer is complete, so the refusal rests on the
    // size alone.
    EXPECT_FALSE(lights_->ReadBody(body.data(), LightSystemClass::kChunkBodySize - 1));
    EXPECT_EQ(lights_->Record(0).on, 0);
    // 0.6 is the ambient held before any read. Seeing it instead of the body's 0.1 shows that
    // nothing was taken over before the refusal.
    EXPECT_FLOAT_EQ(lights_->Ambient()[0], 0.6f);
}
}  // namespace
