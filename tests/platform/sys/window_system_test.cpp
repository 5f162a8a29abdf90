#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/sys/window/window.h"

namespace
{

// Puts XCOMPOSEFILE back as it was, however the test ends.
class ComposeFileGuard
{
public:
    ComposeFileGuard()
    {
        if (const char* old = ::getenv("XCOMPOSEFILE")) old_ = old;
    }
    ~ComposeFileGuard()
    {
        if (old_)
            ::setenv("XCOMPOSEFILE", old_->c_str(), 1);
        else
            ::unsetenv("XCOMPOSEFILE");
    }
    ComposeFileGuard(const ComposeFileGuard&) = delete;
    ComposeFileGuard& operator=(const ComposeFileGuard&) = delete;

private:
    std::optional<std::string> old_;
};

// The input method the window system opens reads an empty compose table, not
// the locale's whole one; a table the user named is kept.
TEST(WindowSystem, TheInputMethodReadsAnEmptyComposeTableUnlessTheUserNamedOne)
{
    ComposeFileGuard guard;
    ::unsetenv("XCOMPOSEFILE");
    sys::PrepareWindowSystem();
    const char* chosen = ::getenv("XCOMPOSEFILE");
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen, "/dev/null");

    ::setenv("XCOMPOSEFILE", "/home/player/.XCompose", 1);
    sys::PrepareWindowSystem();
    EXPECT_STREQ(::getenv("XCOMPOSEFILE"), "/home/player/.XCompose");
}

}  // namespace
