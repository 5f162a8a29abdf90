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
    // The idle class runs only on a core no other thread wants. Its nice
    // value stays, so that SetIdleClass can give the thread a full share
    // again, which no unprivileged thread could after raising its nice value.
    sched_param none{};
    if (::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &none) == 0) return;
    // The nicest value where the idle class is refused. On Linux a nice value
    // belongs to the thread whose id is given.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, 19);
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
    SetIdleClass(thread, false);
}

void SetIdleClass(std::thread& thread, bool idle)
{
    if (!thread.joinable()) return;
    sched_param none{};
    ::pthread_setschedparam(thread.native_handle(), idle ? SCHED_IDLE : SCHED_OTHER, &none);
}

bool InIdleClass(std::thread& thread)
{
    if (!thread.joinable()) return false;
    int policy = SCHED_OTHER;
    sched_param param{};
    return ::pthread_getschedparam(thread.native_handle(), &policy, &param) == 0 && policy == SCHED_IDLE;
}

}  // namespace sys
