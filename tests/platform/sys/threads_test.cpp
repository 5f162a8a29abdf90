// A background thread lowered to the idle class can be lifted back into the
// normal class by another thread (so that a worker told to stop gets a share
// of a busy core to end on), keeping its nice value.
#include "platform/sys/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

TEST(Threads, AThreadLiftedFromTheIdleClassRunsInTheNormalClassWithItsNiceValue)
{
    std::atomic<int> step{0};
    int lowered = -1, lifted = -1, nice = 0;
    std::thread t(
        [&]
        {
            sys::LowerThisThreadPriority();
            sched_param p{};
            pthread_getschedparam(pthread_self(), &lowered, &p);
            step = 1;
            while (step.load() != 2) std::this_thread::yield();
            pthread_getschedparam(pthread_self(), &lifted, &p);
            nice = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        });
    while (step.load() != 1) std::this_thread::yield();
    sys::LiftFromIdleClass(t);
    step = 2;
    t.join();
    if (lowered != SCHED_IDLE) GTEST_SKIP() << "this system refuses the idle class";
    EXPECT_EQ(lifted, SCHED_OTHER);
    EXPECT_EQ(nice, 19);
}
