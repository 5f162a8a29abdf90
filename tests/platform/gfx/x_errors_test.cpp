#include "platform/gfx/detail/x_errors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/gfx/device.h"
#include "platform/sys/window/events.h"

namespace
{

int QueuedQuits()
{
    int quits = 0;
    sys::Event e;
    while (sys::PollEvent(e))
        if (e.type == sys::EventType::Quit) ++quits;
    return quits;
}

// A window closed from outside ends the game through its quit event, once
// however many frames meet the error; any other X error is only reported.
TEST(XErrors, AWindowGoneAsksOnceToQuitAndOtherErrorsOnlyReport)
{
    ASSERT_TRUE(sys::InitEvents());
    QueuedQuits();
    gfx::detail::InstallXErrorHandler();
    // BadValue, BadMatch, BadAccess, BadAlloc.
    for (int code : {2, 8, 10, 11})
    {
        EXPECT_EQ(gfx::detail::ActionForXError(code), gfx::detail::XErrorAction::Report) << code;
        gfx::detail::HandleXError(code, "a test's error");
    }
    EXPECT_EQ(QueuedQuits(), 0);
    // BadWindow, then BadDrawable and BadWindow again from the frames after it.
    for (int code : {3, 9, 3})
    {
        EXPECT_EQ(gfx::detail::ActionForXError(code), gfx::detail::XErrorAction::Quit) << code;
        gfx::detail::HandleXError(code, "");
    }
    EXPECT_EQ(QueuedQuits(), 1);
    // A new window may be closed again.
    gfx::detail::InstallXErrorHandler();
    gfx::detail::HandleXError(9, nullptr);
    EXPECT_EQ(QueuedQuits(), 1);
}

// An X server of the test's own on a free display number. In a death test's
// child the parent's server is used: HB_TEST_X_SERVER holds "display pid".
class OwnXServer
{
public:
    OwnXServer()
    {
        if (const char* given = std::getenv("HB_TEST_X_SERVER"))
        {
            const std::string text = given;
            display_ = text.substr(0, text.find(' '));
            pid_ = static_cast<pid_t>(std::strtol(text.c_str() + text.find(' '), nullptr, 10));
            return;
        }
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0)
        {
            ::close(ready[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten",
                     "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // Xvfb writes its display number once it takes connections.
        char c = 0;
        std::string number;
        while (::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(ready[0]);
        if (!number.empty()) display_ = ":" + number;
        ::setenv("HB_TEST_X_SERVER", (display_ + " " + std::to_string(pid_)).c_str(), 1);
        owner_ = true;
    }
    ~OwnXServer()
    {
        if (!owner_) return;
        ::unsetenv("HB_TEST_X_SERVER");
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& Display() const { return display_; }
    pid_t Pid() const { return pid_; }

private:
    std::string display_;
    pid_t pid_ = -1;
    bool owner_ = false;
};

bool XvfbInstalled()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();)
    {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(start, end - start)) / "Xvfb";
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Opens the device's window on the display, shows a frame, kills the X server
// and goes on drawing and reading events as the game does.
[[noreturn]] void DrawUntilTheDisplayIsGone(const OwnXServer& server)
{
    // Hung in Xlib, or spinning on the dead connection: the death test sees a signal.
    ::alarm(120);
    // exit() would run the static destructors under threads still at work: it must not be called.
    std::atexit([] { ::_exit(4); });
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("DISPLAY", server.Display().c_str(), 1);
    std::string error;
    gfx::DeviceOptions options;
    options.width = 64;
    options.height = 48;
    options.visible = true;
    std::unique_ptr<gfx::Device> device = gfx::Device::Create(options, &error);
    if (!device)
    {
        std::fprintf(stderr, "no device on %s: %s\n", server.Display().c_str(), error.c_str());
        ::_exit(3);
    }
    sys::InitEvents();
    auto frame = [&](std::uint32_t n)
    {
        device->BeginScene();
        device->Clear(gfx::kClearTarget, gfx::Argb(255, n & 0xFF, 0, 0));
        device->EndScene();
        device->Present();
        sys::PumpEvents();
    };
    frame(0);
    ::kill(server.Pid(), SIGKILL);
    for (std::uint32_t n = 1; n < 6000; ++n)
    {
        frame(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "the game still ran a minute after its display was gone\n");
    ::_exit(2);
}

// The X server going away is no X error: Xlib's own handler for it ended the
// process with exit() from inside a draw, whose static destructors then ran
// under threads still at work. The device's handler says what happened and
// ends the process at once.
TEST(XErrors, TheDisplayGoneEndsTheGameAtOnceWithAMessage)
{
    if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    const OwnXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The child starts afresh: no context or window of other tests in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DrawUntilTheDisplayIsGone(server), testing::ExitedWithCode(gfx::detail::kLostDisplayExitCode),
                "The connection to the X display was lost; the game ends");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
