#pragma once
// The kit's engine and its device, started once for the whole test program
// (kit textures make their surfaces on the kit's device) and stopped when a
// suite ends; a later suite starts it again.

#include <gtest/gtest.h>

#include "platform/gfx/device.h"
#include "platform/kit/draw/engine.h"

namespace envgfx
{

class KitEngineTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (kit::EngineStarted()) return;
        ASSERT_TRUE(kit::EngineInit());
        ASSERT_TRUE(kit::EngineOpen());
        ASSERT_TRUE(kit::SetVideoMode(0));
        ASSERT_TRUE(kit::EngineStart());
    }
    static void TearDownTestSuite()
    {
        kit::EngineStop();
        kit::EngineClose();
        kit::EngineTerm();
    }
    static gfx::Device& Dev() { return *kit::GetDevice(); }
};

}  // namespace envgfx
