// A background thread lowered to the idle class can be lifted back into the
// normal class by another thread (so that a worker told to stop, or one the
// game waits for, gets a share of a busy core), keeping its nice value: the
// idle class leaves that as it was, so the share is a full one, which no
// unprivileged thread could get back after raising its nice value.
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
    int lowered = -1, lifted = -1, nice = -1;
    // A new thread starts at its creator's nice value.
    const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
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
    const bool idleSeen = sys::InIdleClass(t);
    sys::LiftFromIdleClass(t);
    const bool liftedSeen = !sys::InIdleClass(t);
    // Back and forth from outside, as the cover map's workers are moved.
    sys::SetIdleClass(t, true);
    const bool loweredAgain = sys::InIdleClass(t);
    sys::SetIdleClass(t, false);
    step = 2;
    t.join();
    if (lowered != SCHED_IDLE) GTEST_SKIP() << "this system refuses the idle class";
    EXPECT_TRUE(idleSeen);
    EXPECT_TRUE(liftedSeen);
    EXPECT_TRUE(loweredAgain);
    EXPECT_EQ(lifted, SCHED_OTHER);
    EXPECT_EQ(nice, before);
}
