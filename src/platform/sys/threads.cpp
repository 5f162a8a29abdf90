#include "platform/sys/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sys
{

void LowerThisThreadPriority()
{
    // On Linux a nice value belongs to the thread whose id is given. The
    // nicest value first: it still counts where the idle class is refused.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, 19);
    // The idle class runs only on a core no other thread wants.
    sched_param none{};
    ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &none);
}

void RestoreThisThreadPriority()
{
    sched_param none{};
    ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &none);
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, 0);
}

void LiftFromIdleClass(std::thread& thread)
{
    if (!thread.joinable()) return;
    sched_param none{};
    ::pthread_setschedparam(thread.native_handle(), SCHED_OTHER, &none);
}

}  // namespace sys
