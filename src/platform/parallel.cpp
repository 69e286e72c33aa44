// platform/parallel.cpp: the helpers that run the parts of a piece of work.
//
// Part p of a piece is meant for runner p % runners (the caller is runner 0,
// helper h runner h + 1), so that the parts of two pieces cut alike run where
// the memory of the first one's parts already lies; but any runner that has
// done its own takes the parts still unclaimed, so a helper that the host
// has put off its processor (a busy machine) only means the others do more.
// Each part is claimed by writing the piece's generation into its slot, and
// the caller waits only until every part is done.
//
// The piece's record is published as a sequence count around its fields: a
// helper that reads it while the next piece is put there sees the count
// change and reads again, and claims nothing of a piece that is over (all
// its parts are claimed by then). Pieces come in quick succession while a
// file is read (a few hundred microseconds apart), and waking a sleeping
// thread costs more than a part: a helper that has finished watches the count
// for a while (SpinNs), and only then sleeps on its own semaphore, saying so
// first (Asleep), so that the next piece posts it. Nothing spins once the
// work stops coming.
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
    // Twice the generation of the piece in the record; odd while it is written.
    alignas(64) std::atomic<uint32_t> Sequence{0};
    std::atomic<void (*)(void*, int)> Fn{nullptr};
    std::atomic<void*> Arg{nullptr};
    std::atomic<int> Parts{0};
    alignas(64) std::atomic<int> Done{0};                    // parts of the piece finished
    alignas(64) std::atomic<uint32_t> Claimed[MaxRunParts];  // the generation that took each part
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

struct PieceRec {
    uint32_t Generation;
    void (*Fn)(void*, int);
    void* Arg;
    int Parts;
};

// The piece in the record, once it is whole; false while it is being written.
bool ReadPiece(CrewRec* c, PieceRec& p) {
    const uint32_t before = c->Sequence.load(std::memory_order_acquire);
    if (before & 1) return false;
    p.Fn = c->Fn.load(std::memory_order_relaxed);
    p.Arg = c->Arg.load(std::memory_order_relaxed);
    p.Parts = c->Parts.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    p.Generation = before / 2;
    return c->Sequence.load(std::memory_order_relaxed) == before;
}

void RunPart(CrewRec* c, const PieceRec& p, int part) {
    uint32_t taken = c->Claimed[part].load(std::memory_order_relaxed);
    if (taken >= p.Generation) return;
    if (!c->Claimed[part].compare_exchange_strong(taken, p.Generation, std::memory_order_acq_rel))
        return;
    p.Fn(p.Arg, part);
    c->Done.fetch_add(1, std::memory_order_release);
}

// Runner r's own parts of the piece, then any still unclaimed.
void RunPiece(CrewRec* c, const PieceRec& p, int r) {
    const int runners = c->HelperCount + 1;
    for (int part = r; part < p.Parts; part += runners) RunPart(c, p, part);
    for (int part = 0; part < p.Parts; part++) RunPart(c, p, part);
}

struct HelperArg {
    CrewRec* Crew;
    int Index;
};
HelperArg Args[MaxHelpers];

void* HelperMain(void* a) {
    CrewRec* c = static_cast<HelperArg*>(a)->Crew;
    const int h = static_cast<HelperArg*>(a)->Index;
    uint32_t seen = 0;  // the sequence of the last piece taken
    for (;;) {
        uint32_t s = c->Sequence.load(std::memory_order_acquire);
        if (s == seen && !c->Stop.load()) {
            const int64_t until = NowNs() + SpinNs;
            for (int spins = 1; (s = c->Sequence.load(std::memory_order_acquire)) == seen;
                 spins++) {
                if (c->Stop.load() || (spins % 64 == 0 && NowNs() > until)) break;
                Pause();
            }
        }
        if (c->Stop.load()) return nullptr;
        if (s == seen) {
            // Nothing came: sleep, unless a piece came while saying so.
            c->Asleep[h].store(true);
            if (c->Sequence.load() == seen && !c->Stop.load())
                WaitPosted(&c->Wake[h]);
            else if (!c->Asleep[h].exchange(false))
                WaitPosted(&c->Wake[h]);  // the post made for it meanwhile
            continue;
        }
        PieceRec p;
        if (!ReadPiece(c, p)) continue;
        seen = p.Generation * 2;
        RunPiece(c, p, h + 1);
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
    const int cores = UsableProcessors();
    int want = (cores < MaxParallelParts ? cores : MaxParallelParts) - 1;
    if (want <= 0) return;
    Crew = new (std::nothrow) CrewRec;
    if (!Crew) return;
    for (auto& c : Crew->Claimed) c.store(0);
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
    if (PartsAtOnce() == 1 || parts <= 1 || parts > MaxRunParts) {
        for (int part = 0; part < parts; part++) fn(arg, part);
        return;
    }
    CrewRec* c = Crew;
    PieceRec p;
    p.Generation = c->Sequence.load(std::memory_order_relaxed) / 2 + 1;
    p.Fn = fn;
    p.Arg = arg;
    p.Parts = parts;
    c->Sequence.store(p.Generation * 2 - 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    c->Fn.store(fn, std::memory_order_relaxed);
    c->Arg.store(arg, std::memory_order_relaxed);
    c->Parts.store(parts, std::memory_order_relaxed);
    c->Done.store(0, std::memory_order_relaxed);
    c->Sequence.store(p.Generation * 2, std::memory_order_release);
    for (int i = 0; i < c->HelperCount; i++)
        if (c->Asleep[i].exchange(false)) sem_post(&c->Wake[i]);
    RunPiece(c, p, 0);
    // The parts the helpers claimed: a short wait, unless one of them was
    // put off its processor.
    for (int spins = 1; c->Done.load(std::memory_order_acquire) < parts; spins++) {
        if (spins % 4096 == 0) sched_yield();
        Pause();
    }
}
