#pragma once
// Tracers: a short bright streak flying from the weapon to the point it fired at, and a
// dirt kick-up where it lands. 64 in flight at most; the 65th replaces record 0.

#include <array>
#include <cstdint>

#include "platform/kit/types.h"
#include "view/registry.h"
#include "view/render_list.h"

namespace kit
{
struct Texture;
}
class DirtKickupController;

struct TracerRecord
{
    std::uint8_t impact = 0;
    float progress = 0.0f;
    std::uint8_t active = 0;
    kit::V3 firing{}, target{}, current{};
    // The firing weapon's trail value (its row value 22 minus 1), taken when the shot
    // starts: the weapon may be gone by the time the tracer lands.
    std::int32_t trail = 0;
    float speed = 75.0f;
    std::int32_t type = 0;
};

class TracerControllerClass final : public Updateable, public Renderable
{
public:
    static constexpr std::int32_t kRecords = 64;
    static constexpr int kTypes = 14;

    // The kick-ups go to `dirt` (null: none).
    explicit TracerControllerClass(DirtKickupController* dirt);
    ~TracerControllerClass();

    // `speed` is not used: the type sets it. `trail` is the weapon's row value 22
    // minus 1 (0 without a weapon).
    std::int32_t AddTracer(const kit::V3& firing, const kit::V3& target, float speed, std::int32_t type,
                           std::int32_t trail, bool impact);
    void SetDirtKickups(DirtKickupController* dirt) { dirt_ = dirt; }
    void Clear();
    void Update(float dt) override;
    void Render() override;
    std::int32_t GetDrawnCount() override { return 4 * flying_; }
    std::int32_t Flying() const { return flying_; }

    std::array<TracerRecord, kRecords> records{};

private:
    void Advance(TracerRecord& r, float dt);

    DirtKickupController* dirt_;
    std::int32_t flying_ = 0;
    kit::Texture* textures_[kTypes] = {};
};

// The one tracer controller while it exists.
extern TracerControllerClass* Tracers;
