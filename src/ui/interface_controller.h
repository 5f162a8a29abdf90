#pragma once
// The screen stack: input to the top screen, updates from the top down and
// drawing from the bottom up. The screens themselves come with the interface
// work; until then the stack stays empty.

#include <cstdint>
#include <string>

#include "env/registry.h"

class InterfaceControllerUpdate : public Updateable
{
public:
    InterfaceControllerUpdate() : Updateable(0, "InterfaceController") {}
    void Update(float) override {}
};

class InterfaceControllerClass : public Renderable
{
public:
    InterfaceControllerClass() : Renderable(10000, "InterfaceController") {}
    void Render() override {}
    std::int32_t GetDrawnCount() override { return 0; }
    // Pushes the first screen (the intro video).
    void Start() {}
    void PopAllScreens() {}

private:
    InterfaceControllerUpdate update_;
};

// The folder the logo, intro and result videos are read from.
void SetVideoFolder(const std::string& folder);
const std::string& GetVideoFolder();
