// platform/helper_threads.h: the helper threads of the platform (the heap's
// populate helpers, the read-ahead). Not for the viewer.
#pragma once
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

#include <cerrno>

// Start a helper that takes no signal: each one goes to the viewer's thread,
// whose waits it is meant to end. False when the host refused the thread.
inline bool StartHelperThread(pthread_t* t, void* (*run)(void*), void* arg) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    bool started = pthread_create(t, nullptr, run, arg) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return started;
}

// A helper's sleep until s is posted. Helpers are woken by semaphores, not
// condition variables: signalling one of those can make the signaller wait
// until an earlier waiter has been scheduled, and the viewer must not wait.
inline void WaitPosted(sem_t* s) {
    while (sem_wait(s) != 0 && errno == EINTR) {
    }
}
