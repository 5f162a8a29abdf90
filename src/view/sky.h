#pragma once
// The sky behind everything: a background dome, a dome of drifting clouds and
// an additive horizon band, centred on the camera and drawn before the world.
// Clouds drift with time (one texture repeat per 300 s) and shift with the
// camera's horizontal movement; a paused tick freezes them. A texture that
// cannot be read leaves its part undrawn. Main thread only.

#include <cstdint>
#include <string>

#include "view/registry.h"
#include "view/render_list.h"

namespace kit
{
struct Texture;
}

struct SkyVertex
{
    float x, y, z;
    std::uint32_t color;
    float u, v;
};

class SkyClass final : public Updateable, public Renderable
{
public:
    static constexpr int kGrid = 17;
    static constexpr int kDomeVertices = kGrid * kGrid;
    static constexpr int kDomeIndices = 16 * 16 * 6;
    static constexpr int kHorizonVertices = 63;
    static constexpr int kHorizonIndices = 240;

    SkyClass();
    ~SkyClass();

    // Each replaces its texture (with "<name without extension>Mask.bmp" as the
    // alpha when that file is in the texture folders); false when none was read.
    bool SetCloudTexture(const std::string& name);
    bool SetHorizonTexture(const std::string& name);
    bool SetBackgroundTexture(const std::string& name);
    void SetBackgroundTiling(std::int32_t tiling);

    void Update(float dt) override;
    void Render() override;
    std::int32_t GetDrawnCount() override { return -1; }

    const SkyVertex* Clouds() const { return clouds_; }
    const SkyVertex* Background() const { return background_; }
    const SkyVertex* Horizon() const { return horizon_; }
    const std::uint16_t* DomeIndices() const { return domeIndices_; }
    const std::uint16_t* HorizonIndices() const { return horizonIndices_; }
    float OffsetU() const { return offsetU_; }
    float OffsetV() const { return offsetV_; }
    kit::Texture* CloudTexture() const { return cloudTexture_; }
    kit::Texture* HorizonTexture() const { return horizonTexture_; }
    kit::Texture* BackgroundTexture() const { return backgroundTexture_; }

private:
    bool SetTexture(kit::Texture*& slot, std::string& nameSlot, const std::string& name);
    void Build();

    kit::Texture* cloudTexture_ = nullptr;
    kit::Texture* horizonTexture_ = nullptr;
    kit::Texture* backgroundTexture_ = nullptr;
    SkyVertex clouds_[kDomeVertices] = {};
    SkyVertex base_[kDomeVertices] = {};
    SkyVertex background_[kDomeVertices] = {};
    SkyVertex horizon_[kHorizonVertices] = {};
    std::uint16_t domeIndices_[kDomeIndices] = {};
    std::uint16_t horizonIndices_[kHorizonIndices] = {};
    float cameraX_ = 0, skyHeight_ = 0, cameraZ_ = 0;
    float offsetU_ = 0, offsetV_ = 0;
    std::string cloudName_, horizonName_, backgroundName_;
    std::int32_t tiling_ = 1;
};
