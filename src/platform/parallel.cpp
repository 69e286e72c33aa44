// platform/parallel.cpp: the helpers that run the parts of a piece of work.
//
// Part p of a piece runs on runner p % runners, the caller being runner 0 and
// helper h runner h + 1: the parts of two pieces cut alike run where the
// memory of the first one's parts already lies. A piece of work is published
// under a new generation number, and every helper answers every piece (Done),
// so no helper still reads the record when RunParts returns and the next
// piece is put there. Pieces come in quick succession while a file is read
// (a few hundred microseconds apart), and waking a sleeping thread costs more
// than a part: a helper that has answered waits for the next piece by
// watching the generation for a while (SpinNs), and only then sleeps on its
// own semaphore, saying so first (Asleep), so that the next piece posts it.
// Nothing spins once the work stops coming.
#include "platform/parallel.h"

#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/helper_threads.h"

namespace {

constexpr int MaxHelpers = MaxParallelParts - 1;
constexpr int64_t SpinNs = 300000;  // a helper watches for the next piece this long

struct CrewRec {
    pthread_t Helpers[MaxHelpers];
    int HelperCount = 0;
    sem_t Wake[MaxHelpers];  // posted for a helper that said it sleeps
    std::atomic<bool> Asleep[MaxHelpers];
    std::atomic<bool> Stop{false};
    // The piece of work; the helpers watch Generation on a line of its own.
    alignas(64) std::atomic<uint32_t> Generation{0};
    alignas(64) void (*Fn)(void*, int) = nullptr;
    void* Arg = nullptr;
    int Parts = 0;
    alignas(64) std::atomic<int> Done{0};  // helpers that have run their parts of it
};

CrewRec* Crew;
bool Tried;  // the helpers were started (or the host refused them)

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

int64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Runner r's parts of the piece in the record, r + runners apart.
void RunOwnParts(CrewRec* c, int r) {
    const int runners = c->HelperCount + 1;
    for (int part = r; part < c->Parts; part += runners) c->Fn(c->Arg, part);
}

struct HelperArg {
    CrewRec* Crew;
    int Index;
};
HelperArg Args[MaxHelpers];

void* HelperMain(void* p) {
    CrewRec* c = static_cast<HelperArg*>(p)->Crew;
    const int h = static_cast<HelperArg*>(p)->Index;
    uint32_t seen = 0;
    for (;;) {
        uint32_t g = c->Generation.load(std::memory_order_acquire);
        if (g == seen && !c->Stop.load()) {
            const int64_t until = NowNs() + SpinNs;
            for (int spins = 1; (g = c->Generation.load(std::memory_order_acquire)) == seen;
                 spins++) {
                if (c->Stop.load() || (spins % 64 == 0 && NowNs() > until)) break;
                Pause();
            }
        }
        if (c->Stop.load()) return nullptr;
        if (g == seen) {
            // Nothing came: sleep, unless a piece came while saying so.
            c->Asleep[h].store(true);
            if (c->Generation.load() == seen && !c->Stop.load())
                WaitPosted(&c->Wake[h]);
            else if (!c->Asleep[h].exchange(false))
                WaitPosted(&c->Wake[h]);  // the post made for it meanwhile
            continue;
        }
        seen = g;
        RunOwnParts(c, h + 1);
        c->Done.fetch_add(1, std::memory_order_release);
    }
}

// At exit: the helpers end and are joined.
void EndCrew() {
    Crew->Stop.store(true);
    for (int i = 0; i < Crew->HelperCount; i++)
        if (Crew->Asleep[i].exchange(false)) sem_post(&Crew->Wake[i]);
    for (int i = 0; i < Crew->HelperCount; i++) pthread_join(Crew->Helpers[i], nullptr);
    Crew->HelperCount = 0;
}

void StartCrew() {
    Tried = true;
    cpu_set_t allowed;
    int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    int want = (cores < MaxParallelParts ? cores : MaxParallelParts) - 1;
    if (want <= 0) return;
    Crew = new (std::nothrow) CrewRec;
    if (!Crew) return;
    for (int i = 0; i < want; i++) {
        sem_init(&Crew->Wake[i], 0, 0);
        Crew->Asleep[i].store(false);
        Args[i] = {Crew, Crew->HelperCount};
        if (StartHelperThread(&Crew->Helpers[Crew->HelperCount], HelperMain, &Args[i], false))
            Crew->HelperCount++;
    }
    std::atexit(EndCrew);
}

}  // namespace

int PartsAtOnce() {
    if (!Tried) StartCrew();
    return 1 + (Crew ? Crew->HelperCount : 0);
}

void RunParts(int parts, void (*fn)(void* arg, int part), void* arg) {
    if (PartsAtOnce() == 1 || parts <= 1) {
        for (int part = 0; part < parts; part++) fn(arg, part);
        return;
    }
    CrewRec* c = Crew;
    c->Fn = fn;
    c->Arg = arg;
    c->Parts = parts;
    c->Done.store(0, std::memory_order_relaxed);
    c->Generation.fetch_add(1);
    for (int i = 0; i < c->HelperCount; i++)
        if (c->Asleep[i].exchange(false)) sem_post(&c->Wake[i]);
    RunOwnParts(c, 0);
    // The helpers' parts: a short wait, unless one of them was put off its
    // processor or was asleep.
    for (int spins = 1; c->Done.load(std::memory_order_acquire) < c->HelperCount; spins++) {
        if (spins % 4096 == 0) sched_yield();
        Pause();
    }
}
