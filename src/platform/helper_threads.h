// platform/helper_threads.h: the helper threads of the platform (the heap's
// populate helpers, the read-ahead). Not for the viewer.
#pragma once
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>

#include <cerrno>

// Start a helper that takes no signal: each one goes to the viewer's thread,
// whose waits it is meant to end. False when the host refused the thread.
// A helper is a batch thread: woken by the viewer, it does not take the
// viewer's processor from it. (Here the scheduler often put a woken helper
// on the viewer's processor, and the helper ran there for half a
// millisecond at a time while the viewer waited.) A helper that the viewer
// waits for (batch false) is scheduled as the viewer is.
inline bool StartHelperThread(pthread_t* t, void* (*run)(void*), void* arg, bool batch = true) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    bool started = pthread_create(t, nullptr, run, arg) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (started && batch) {
        sched_param none{};
        pthread_setschedparam(*t, SCHED_BATCH, &none);
    }
    return started;
}

// The processors this process may run on (taskset, a container's cpuset),
// not all that the host has; at least 1.
inline int UsableProcessors() {
    cpu_set_t allowed;
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
}

// A helper's sleep until s is posted. Helpers are woken by semaphores, not
// condition variables: signalling one of those can make the signaller wait
// until an earlier waiter has been scheduled, and the viewer must not wait.
inline void WaitPosted(sem_t* s) {
    while (sem_wait(s) != 0 && errno == EINTR) {
    }
}
