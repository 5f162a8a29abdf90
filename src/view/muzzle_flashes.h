#pragma once
// Muzzle flashes: two crossed strips out of the barrel (a small texture for
// 1/15 s, then a large one) with a front square of added light. 200 at most;
// a full pool refuses (-1) rather than reusing a record.
//
// A flash neither advances nor shows until its caller sets `visible`; a one-shot
// flash is placed once, where the weapon was when it fired.

#include <array>
#include <cstdint>

#include "platform/gfx/types.h"
#include "platform/kit/types.h"
#include "view/registry.h"
#include "view/render_list.h"

namespace kit
{
struct Frame;
struct Texture;
}  // namespace kit

struct MuzzleFlashRecord
{
    gfx::Matrix4 placement{};
    float timer = 0.0f;
    float pause = 1.0f;
    std::int32_t stage = 0;  // 0 small, 1 large, -1 pausing
    std::uint8_t visible = 0;
    std::uint8_t active = 0;
    kit::Frame* weaponFrame = nullptr;
    const kit::V3* localPoint = nullptr;
    std::uint8_t oneShot = 0;
    float distance = 0.0f;
};

class MuzzleFlashController final : public Renderable, public Updateable
{
public:
    static constexpr std::int32_t kRecords = 200;
    static constexpr float kStageTime = 0.06666667f;

    MuzzleFlashController();
    ~MuzzleFlashController();

    // The frame must outlive the flash's placement (it is read once here).
    std::int32_t AddFlashAtDistance(kit::Frame* weaponFrame, float distance, std::int32_t size, bool oneShot);
    std::int32_t AddFlashAtPoint(kit::Frame* weaponFrame, const kit::V3* localPoint, bool oneShot,
                                 std::int32_t size);
    void Clear();
    void Update(float dt) override;
    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }
    std::int32_t ActiveCount() const;

    // The placement scale: size / 2 up to 20, size x 2/7 above.
    static float ScaleFor(std::int32_t size);
    // Scaling, pitch, heading from -at of the world matrix, then moved to `point`.
    static gfx::Matrix4 Placement(const kit::Matrix& world, const kit::V3& point, float scale);
    // Sets the record's placement from its weapon frame as it stands now: at the
    // record's distance along the barrel (and 0.05 up), or at the frame itself.
    static void PlaceAtDistance(MuzzleFlashRecord& r, std::int32_t size);
    static void PlaceAtFrame(MuzzleFlashRecord& r, std::int32_t size);

    std::array<MuzzleFlashRecord, kRecords> records{};

private:
    std::int32_t Take();
    kit::Texture* small_ = nullptr;
    kit::Texture* large_ = nullptr;
    kit::Texture* front_ = nullptr;
};

// The one controller while it exists.
extern MuzzleFlashController* MuzzleFlashes;
