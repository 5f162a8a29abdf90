#include "platform/sys/threads.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sys
{

void LowerThisThreadPriority()
{
    // On Linux a nice value belongs to the thread whose id is given.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, 10);
}

void RestoreThisThreadPriority()
{
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, tid, 0);
}

}  // namespace sys
