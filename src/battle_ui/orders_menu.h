#pragma once
// The pop-up box of group orders over the battle screen: six rows (seven with
// the deploy row during deployment), each starting its order mode for the
// selected soldier and closing the box. Input outside the box goes on to the
// battle screen, so the player keeps working on the battlefield meanwhile.
// Keep-loaded; the battle screen loads and unloads it.

#include <cstdint>

#include "ui/game_window.h"

class soldier;
class OrderControllerClass;

class OrdersMenu : public GameWindowClass
{
public:
    OrdersMenu();
    bool HandleInput(float dt) override;
    void Update(float dt) override;
    void Load() override;
    void Unload() override;
    void Activate() override;

    // The order mode each row starts (rows 0-6).
    static constexpr std::int32_t kRowModes[7] = {1, 2, 3, 5, 6, 4, 7};
    // The box's hit area: x 50-160, y 50 to 234 (261 with the deploy row), edges included.
    bool IsInsideBox(std::int32_t x, std::int32_t y) const;

    // The selected soldier (the input controller writes it); may be null.
    soldier* unit = nullptr;

private:
    void ApplyDeploymentRow(bool shown);
    void StartAndClose(std::int32_t mode);
};

// Whether the deploy row is shown, and the state last applied to the gadgets.
extern bool DeploymentPhaseShown;
extern bool DeploymentPhaseApplied;

OrdersMenu& TheOrdersMenu();
