// Linked into every benchmark program: SIGTERM (and SIGINT) end the program
// at once, whatever it is doing, a set-up that would run for minutes
// included. The temporary folders a benchmark made are left behind.
#include <signal.h>
#include <unistd.h>

namespace
{
extern "C" void StopOnSignal(int sig)
{
    static const char kText[] = "\nbenchmark stopped by a signal\n";
    const ssize_t ignored = ::write(2, kText, sizeof kText - 1);
    (void)ignored;
    ::_exit(128 + sig);
}

struct StopOnTerm
{
    StopOnTerm()
    {
        struct sigaction action
        {
        };
        action.sa_handler = &StopOnSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }
} stopOnTerm;
}  // namespace
