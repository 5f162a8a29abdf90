#pragma once
// Order arrows, their pool and the battlefield order controller. Their work
// comes with the battle screens; the arrow renderer joins its list now.

#include <cstdint>

#include "env/registry.h"

class ArrowGraphicsClass : public Renderable
{
public:
    ArrowGraphicsClass() : Renderable(-200, "ArrowGfx") {}
    void Render() override {}
    std::int32_t GetDrawnCount() override { return 0; }
};

class OrderGraphicsManager
{
};

class OrderControllerClass
{
};
