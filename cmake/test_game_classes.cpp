// Linked into every test program that links the game: fills the class
// registry once before the first test, as the program's start-up does, so
// that tests may read objects of any class whatever they set up first.
#include <gtest/gtest.h>

#include "Net/class_registration.h"

namespace
{
class GameClasses : public testing::Environment
{
public:
    void SetUp() override { HB_Net::RegisterCommonClasses(); }
};

[[maybe_unused]] testing::Environment* const registered = testing::AddGlobalTestEnvironment(new GameClasses);
}  // namespace
