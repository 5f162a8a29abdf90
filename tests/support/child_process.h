#pragma once
// Tests that run this test program again as a second process (a host and a
// client), wait for files it writes, and always reap it.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace hbtest
{

// Whole files: the children write theirs by renaming, so a reader never sees half of one.
inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path.string() + ".tmp") << text;
    std::filesystem::rename(path.string() + ".tmp", path);
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts this program with only `test` (a gtest filter) and extra environment variables.
inline pid_t SpawnSelf(const std::string& test, std::vector<std::string> vars)
{
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (std::string& v : vars) env.push_back(v.data());
    env.push_back(nullptr);
    std::string filter = "--gtest_filter=" + test;
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, env.data()) != 0) return -1;
    return child;
}

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until)
    {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// Waits for `done` as long as the children move on: false once `progress`
// (a number that grows while they work, such as the bytes of the logs they
// write) has stood still for `stall`, or after `limit` in all. A machine
// under load is slow, not stuck, so no short wall-clock window decides.
template <class Done, class Progress>
bool WaitWhileProgressing(Done done, Progress progress, std::chrono::milliseconds stall,
                          std::chrono::milliseconds limit = std::chrono::minutes(30))
{
    const auto start = std::chrono::steady_clock::now();
    auto last = progress();
    auto lastChange = start;
    for (;;)
    {
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        const auto seen = progress();
        if (seen != last)
        {
            last = seen;
            lastChange = now;
        }
        if (now - lastChange > stall || now - start > limit) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The bytes of the files together (a missing file counts 0): the progress of
// children that log as they go.
inline std::uintmax_t FileBytes(const std::vector<std::filesystem::path>& files)
{
    std::uintmax_t total = 0;
    for (const auto& f : files)
    {
        std::error_code ec;
        const auto size = std::filesystem::file_size(f, ec);
        if (!ec) total += size;
    }
    return total;
}

// For a child: its parent (the test) is gone, so nobody waits for it any more.
inline bool ParentGone(pid_t parent)
{
    return getppid() != parent;
}

// Kills and reaps a child at the end of the test whatever happened.
struct ChildGuard
{
    pid_t pid = -1;
    ~ChildGuard()
    {
        if (pid <= 0) return;
        kill(pid, SIGCONT);  // a stopped child is killed all the same
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    int Wait(std::chrono::milliseconds limit)
    {
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (waitpid(pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > until) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// A frame log's lines from the first frame both machines share (the data check's) on.
inline std::vector<std::string> FromFirstMergedFrame(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    bool merged = false;
    for (std::string line; std::getline(in, line);)
    {
        merged = merged || line.find("DataChecksum") != std::string::npos;
        if (merged) lines.push_back(line);
    }
    return lines;
}

// Copies the test's folder to the folder named by the environment variable, when set.
struct KeepFolder
{
    std::filesystem::path from;
    const char* variable;
    ~KeepFolder()
    {
        if (const char* to = std::getenv(variable))
            std::filesystem::copy(
                from, to,
                std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
};

}  // namespace hbtest
