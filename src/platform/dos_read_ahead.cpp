// platform/dos_read_ahead.cpp: reading a large regular file ahead of the viewer.
//
// The viewer reads a text in blocks of 4096 bytes. For a regular file open for
// reading only, the host file is read in pieces of PieceBytes into a ring of
// RingPieces buffers, and each DosRead is served from it: the same bytes in the
// same order, with the end of the file or a host error where a direct read
// would have met them, in a sixty-fourth of the host calls.
//
// The host reads (a third of the viewer's time when it loads a large text) are
// made by a helper thread while the viewer takes the pieces it has read.
// Pieces are claimed in the order of the file, the helper at most
// RingPieces - 1 ahead of the viewer. The viewer never waits for the helper:
// when the piece it comes to is not read yet, it reads the piece itself into
// a buffer of its own (and a read the helper is making of it is let go), and
// the helper is woken only once several buffers are free, by a semaphore
// (signalling a condition variable can make the signaller wait until an
// earlier waiter has been scheduled). (A mapping of the file was tried: its
// pages count as the program's resident memory until they are let go, and
// letting them go as the reading goes on cost what the saved copy gained.)
//
// The helper gives the memory back as well: a ring buffer that no later piece
// of the file needs, as soon as the viewer has taken its piece, and the whole
// mapping when the read-ahead ends. At the end of a text those pages would
// count beside the lines copied out of them, and unmapping them cost the
// viewer a millisecond.
//
// A piece shorter than the piece size is the last one: the end of the file, or
// the bytes before a failed host read. Nothing after it is claimed, and once
// the viewer has taken it the handle reads the host file directly from the
// position reached (pieces read after it are dropped), so a file that grows,
// or a read that fails again, behaves as without the read-ahead.
#include "platform/dos_read_ahead.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/dos_internal.h"
#include "platform/heap.h"
#include "platform/helper_threads.h"

namespace {

constexpr int RingPieces = 16;
// Free buffers of the ring before a sleeping helper is woken: a wake-up costs
// more than a host read, and the helper must be scheduled before the viewer
// has taken the rest.
constexpr int WakeWhenFree = RingPieces / 4;

// The ring's pieces and the viewer's own, in one mapping.
constexpr size_t StoreBytesFor(size_t pieceBytes) {
    return size_t(RingPieces + 1) * pieceBytes;
}

// Dropped: the helper is reading a piece that the viewer has read itself; the
// buffer is free once the helper has finished. Spent: taken by the viewer, and
// no later piece of the file (as long as it keeps its size) will need the
// buffer: the helper gives its pages back and makes it free.
enum class PieceState : uint8_t { Free, Reading, Ready, Dropped, Spent };

struct PieceRec {
    uint8_t* Bytes = nullptr;  // the piece size, in the record's store
    size_t Len = 0;            // bytes read
    int Err = 0;               // errno of the host read that ended a short piece
    uint64_t Seq = 0;          // the piece of the file it holds
    PieceState State = PieceState::Free;
};

// The ring's states and the counters are the lock's; the bytes of a piece
// belong to whoever reads it, then to the viewer until it frees the buffer.
struct ReadAheadRec {
    int Fd = -1;
    off_t Start = 0;         // host offset of piece 0
    off_t End = 0;           // the host file's size when the read-ahead began
    size_t Size = 0;         // bytes of a full piece
    uint64_t Current = 0;    // the piece the viewer takes from
    uint64_t NextClaim = 0;  // the first piece that nobody has claimed
    bool Short = false;      // a piece came back short: the helper claims no more
    bool Closing = false;    // the viewer is letting the record go
    bool HelperAt = false;   // the helper is reading a piece of this record
    PieceRec Pieces[RingPieces];
    // The buffers of the ring and Own, in one mapping made before the helper
    // reads. (Allocated one by one at their first read, each took the helper
    // milliseconds: every new mapping, and its first page fault, waited for
    // the process's memory map behind the heap's populate helpers.)
    uint8_t* Store = nullptr;
    // The viewer's alone:
    PieceRec Own;                 // the current piece when the viewer read it
    PieceRec* Serving = nullptr;  // where the current piece is, once known
    size_t Taken = 0;             // bytes of the current piece delivered
    bool Helped = false;          // the helpers were told of the file (at the end of piece 0)

    PieceRec& PieceOf(uint64_t k) { return Pieces[k % RingPieces]; }
    off_t OffsetOf(uint64_t k) const { return Start + off_t(k) * off_t(Size); }
};

enum class SlotState : uint8_t { Undecided, Direct, Ahead };

SlotState States[DosHandleSlots];
ReadAheadRec* Records[DosHandleSlots];
uint32_t PieceBytes;
uint64_t FromFileBytes;

// The helper, shared by every slot; started with the first file read ahead.
std::mutex Lock;
sem_t HelperWake;                    // posted when there is something to claim, or Stop
std::condition_variable HelperDone;  // the helper has finished a piece
bool HelperStarted = false, HelperRunning = false, HelperSleeps = false, Stop = false;
pthread_t Helper;
// Mappings of ended read-aheads, and Spent buffers, for the helper to give back.
constexpr int MaxToUnmap = DosHandleSlots;
struct MappingRec {
    void* At;
    size_t Bytes;
};
MappingRec ToUnmap[MaxToUnmap];
int ToUnmapCount;

// A piece of size bytes from the host offset at into p, without the lock.
void ReadPiece(int fd, off_t at, size_t size, PieceRec& p) {
    size_t len = 0;
    int err = 0;
    while (len < size) {
        ssize_t n = pread(fd, p.Bytes + len, size - len, at + off_t(len));
        if (n > 0) {
            len += size_t(n);
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        err = errno;
        break;
    }
    p.Len = len;
    p.Err = err;
}

bool Claimable(ReadAheadRec* r) {
    return r && !r->Short && !r->Closing && r->NextClaim < r->Current + RingPieces &&
           r->PieceOf(r->NextClaim).State == PieceState::Free;
}

ReadAheadRec* NextToRead() {
    for (ReadAheadRec* r : Records)
        if (Claimable(r)) return r;
    return nullptr;
}

// The whole pages of a buffer go back to the host (a page that it shares with
// the next buffer, of a piece size that is no multiple of the page, stays).
void GiveBackPages(const MappingRec& m) {
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t from = (uintptr_t(m.At) + page - 1) & ~(page - 1);
    uintptr_t to = (uintptr_t(m.At) + m.Bytes) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

// With the lock held on entry and on return: the Spent buffers become free
// and their pages, and the ended mappings, go back to the host. Only the helper
// claims and unmaps, so the ranges stay its own while the lock is let go.
// False, the lock kept throughout, when there was nothing to give back.
bool GiveBack(std::unique_lock<std::mutex>& l) {
    MappingRec spent[DosHandleSlots * RingPieces], maps[MaxToUnmap];
    int spentN = 0, mapsN = ToUnmapCount;
    for (ReadAheadRec* r : Records)
        for (int i = 0; r && i < RingPieces; i++)
            if (r->Pieces[i].State == PieceState::Spent) {
                spent[spentN++] = {r->Pieces[i].Bytes, r->Size};
                r->Pieces[i].State = PieceState::Free;
            }
    if (spentN == 0 && mapsN == 0) return false;
    for (int i = 0; i < mapsN; i++) maps[i] = ToUnmap[i];
    ToUnmapCount = 0;
    l.unlock();
    for (int i = 0; i < spentN; i++) GiveBackPages(spent[i]);
    for (int i = 0; i < mapsN; i++) munmap(maps[i].At, maps[i].Bytes);
    l.lock();
    return true;
}

void* HelperMain(void*) {
    std::unique_lock<std::mutex> l(Lock);
    for (;;) {
        ReadAheadRec* r;
        while (!Stop && !(r = NextToRead())) {
            if (GiveBack(l)) continue;
            HelperSleeps = true;
            l.unlock();
            WaitPosted(&HelperWake);
            l.lock();
        }
        if (Stop) {
            GiveBack(l);
            return nullptr;
        }
        uint64_t k = r->NextClaim++;
        PieceRec& p = r->PieceOf(k);
        p.State = PieceState::Reading;
        p.Seq = k;
        r->HelperAt = true;
        int fd = r->Fd;
        off_t at = r->OffsetOf(k);
        size_t size = r->Size;
        l.unlock();
        ReadPiece(fd, at, size, p);
        l.lock();
        if (p.State == PieceState::Dropped) {
            p.State = PieceState::Free;
        } else {
            p.State = PieceState::Ready;
            if (p.Len < size) r->Short = true;
        }
        r->HelperAt = false;
        HelperDone.notify_all();
    }
}

// At exit: the helper ends and is joined, so nothing runs beside the checks a
// sanitizer makes at exit.
void EndHelper() {
    {
        std::lock_guard<std::mutex> l(Lock);
        Stop = true;
    }
    sem_post(&HelperWake);
    if (HelperRunning) pthread_join(Helper, nullptr);
    HelperRunning = false;
}

// Once: without a helper (the host refused a thread) the viewer reads every
// piece itself.
void StartHelper() {
    if (HelperStarted) return;
    HelperStarted = true;
    sem_init(&HelperWake, 0, 0);
    HelperRunning = StartHelperThread(&Helper, HelperMain, nullptr);
    if (HelperRunning) std::atexit(EndHelper);
}

// With the lock: the helper is woken if it sleeps.
void WakeHelper() {
    if (!HelperSleeps) return;
    HelperSleeps = false;
    sem_post(&HelperWake);
}

// The viewer's side: where the current piece of r is, the helper's buffer if
// it has read it, else the viewer's own after reading it there.
PieceRec& CurrentPiece(ReadAheadRec* r) {
    if (r->Serving) return *r->Serving;
    const uint64_t k = r->Current;
    {
        std::lock_guard<std::mutex> l(Lock);
        PieceRec& p = r->PieceOf(k);
        if (p.Seq == k && p.State == PieceState::Ready) return *(r->Serving = &p);
        if (r->NextClaim == k)
            r->NextClaim++;  // nobody has claimed it: it is the viewer's
        else if (p.Seq == k && p.State == PieceState::Reading)
            p.State = PieceState::Dropped;
    }
    ReadPiece(r->Fd, r->OffsetOf(k), r->Size, r->Own);
    if (r->Own.Len < r->Size) {
        std::lock_guard<std::mutex> l(Lock);
        r->Short = true;
    }
    return *(r->Serving = &r->Own);
}

// The viewer has taken the whole current piece, a full one: its buffer is free.
// At the end of the first piece the helpers are told of the file: the first
// screen of a large file needs no more than that piece, and starting threads
// and faulting in the arena ahead would only make it come later.
void NextPiece(ReadAheadRec* r) {
    if (!r->Helped) {
        r->Helped = true;
        HeapExpect(uint64_t(r->End - r->Start));
        StartHelper();
    }
    std::lock_guard<std::mutex> l(Lock);
    if (r->Serving != &r->Own) {
        if (HelperRunning && r->OffsetOf(r->Current + RingPieces) >= r->End) {
            r->PieceOf(r->Current).State = PieceState::Spent;
            WakeHelper();
        } else {
            r->PieceOf(r->Current).State = PieceState::Free;
        }
    }
    r->Serving = nullptr;
    r->Current++;
    r->Taken = 0;
    if (r->Current + RingPieces - r->NextClaim >= WakeWhenFree && Claimable(r)) WakeHelper();
}

// Decide at the first read: a regular file large enough is read ahead. The
// first piece is wanted now: the viewer reads it, the helper the next ones
// (once the viewer is done with the first: NextPiece).
bool StartReadAhead(int slot, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) < FromFileBytes)
        return false;
    off_t start = lseek(fd, 0, SEEK_CUR);
    if (start < 0) return false;
    size_t storeBytes = StoreBytesFor(PieceBytes);
    void* store =
        mmap(nullptr, storeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (store == MAP_FAILED) return false;
    ReadAheadRec* r = new (std::nothrow) ReadAheadRec;
    if (!r) {
        munmap(store, storeBytes);
        return false;
    }
    r->Fd = fd;
    r->Start = start;
    r->End = st.st_size;
    r->Size = PieceBytes;
    r->Store = static_cast<uint8_t*>(store);
    for (int i = 0; i < RingPieces; i++) r->Pieces[i].Bytes = r->Store + size_t(i) * PieceBytes;
    r->Own.Bytes = r->Store + size_t(RingPieces) * PieceBytes;
    r->NextClaim = 1;  // the first piece is the viewer's (CurrentPiece reads it)
    std::lock_guard<std::mutex> l(Lock);
    Records[slot] = r;
    return true;
}

// The record leaves the helper's sight (after any read it is making of it)
// and is deleted, its mapping given to the helper to unmap (Spent buffers in
// it go with it); the host file's position is put at `at`, or left if -1.
void DropRecord(int slot, off_t at) {
    ReadAheadRec* r = Records[slot];
    bool unmapped = false;
    {
        std::unique_lock<std::mutex> l(Lock);
        r->Closing = true;
        HelperDone.wait(l, [&] { return !r->HelperAt; });
        Records[slot] = nullptr;
        if (HelperRunning && !Stop && ToUnmapCount < MaxToUnmap) {
            ToUnmap[ToUnmapCount++] = {r->Store, StoreBytesFor(r->Size)};
            WakeHelper();
            unmapped = true;
        }
    }
    if (at >= 0) lseek(r->Fd, at, SEEK_SET);
    if (!unmapped) munmap(r->Store, StoreBytesFor(r->Size));
    delete r;
    HeapExpectLeft(0);  // whatever the viewer still reads, it reads directly
}

}  // namespace

bool DosReadAheadRead(int slot, int fd, void* buf, uint16_t count, uint16_t* got, int* err) {
    *got = 0;
    *err = 0;
    if (slot < 0 || slot >= DosHandleSlots) return false;
    if (States[slot] == SlotState::Undecided)
        States[slot] = StartReadAhead(slot, fd) ? SlotState::Ahead : SlotState::Direct;
    if (States[slot] != SlotState::Ahead) return false;
    ReadAheadRec* r = Records[slot];
    uint8_t* out = static_cast<uint8_t*>(buf);
    size_t done = 0;
    while (done < count) {
        PieceRec& p = CurrentPiece(r);
        size_t take = p.Len - r->Taken;
        if (take > count - done) take = count - done;
        std::memcpy(out + done, p.Bytes + r->Taken, take);
        r->Taken += take;
        done += take;
        if (r->Taken < p.Len) {
            // The next read's bytes, mostly written by the helper on another
            // processor, are fetched while the viewer works on these.
            size_t ahead = p.Len - r->Taken < count ? p.Len - r->Taken : count;
            for (size_t k = 0; k < ahead; k += 64) __builtin_prefetch(p.Bytes + r->Taken + k, 0, 2);
            break;
        }
        if (p.Len < r->Size) {
            // The last piece: a failed host read shows now if it is all that
            // is left, else on the next read, which reads the host directly.
            if (done == 0) *err = p.Err;
            DropRecord(slot, r->OffsetOf(r->Current) + off_t(p.Len));
            States[slot] = SlotState::Direct;
            // Nothing to give from it: the host is read now instead, since
            // the file may have grown after the piece was read (an empty
            // piece read ahead is no end of the file).
            if (done == 0 && *err == 0) return false;
            break;
        }
        NextPiece(r);
    }
    if (States[slot] == SlotState::Ahead) {
        off_t at = r->OffsetOf(r->Current) + off_t(r->Taken);
        HeapExpectLeft(at < r->End ? uint64_t(r->End - at) : 0);
    }
    *got = uint16_t(done);
    return true;
}

void DosReadAheadClose(int slot) {
    if (slot < 0 || slot >= DosHandleSlots) return;
    if (Records[slot]) DropRecord(slot, -1);
    States[slot] = SlotState::Undecided;
}

void DosReadAheadReset() {
    for (int i = 0; i < DosHandleSlots; i++) DosReadAheadClose(i);
    PieceBytes = DefaultReadAheadPiece;
    FromFileBytes = DefaultReadAheadFrom;
}

void DosReadAheadSetup(uint32_t pieceBytes, uint64_t fromFileBytes) {
    PieceBytes = pieceBytes ? pieceBytes : 1;
    FromFileBytes = fromFileBytes;
}

int DosReadAheadActive() {
    int n = 0;
    for (ReadAheadRec* r : Records)
        if (r) n++;
    return n;
}
