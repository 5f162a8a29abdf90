#pragma once
// The world's walls and hedges as the view draws them: every divider's strip
// with its texture, in the order the dividers were made (the world file's).

#include <cstdint>

#include "view/render_list.h"

class DividersView final : public Renderable
{
public:
    DividersView() : Renderable(-800, "Divider") {}
    void Render() override;
    std::int32_t GetDrawnCount() override { return 0; }
};
