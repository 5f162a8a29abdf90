#pragma once
// The scenery beyond the playable land's edges: four fixed models turned flat
// and centred on the land, drawn before the world. Hidden for one world file
// (environment.h) and by the console. Parts whose model does not load are left out.

#include <array>
#include <cstdint>
#include <memory>

#include "view/render_list.h"

namespace kit
{
struct Texture;
}
struct ClumpMesh;

class SkirtClass final : public Renderable
{
public:
    SkirtClass();
    ~SkirtClass();

    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }
    bool IsHidden() const { return hidden_ != 0; }
    void Hide() { hidden_ = 1; }
    void Show() { hidden_ = 0; }

    const ClumpMesh* Mesh(int part) const;  // part 1..4
    // The land's centre the skirt is drawn around: (countX x 90, 0, countZ x 90).
    static void Origin(float (&out)[3]);

private:
    std::uint8_t hidden_ = 0;
    std::array<std::unique_ptr<ClumpMesh>, 4> meshes_;
    std::array<kit::Texture*, 4> textures_{};
};
