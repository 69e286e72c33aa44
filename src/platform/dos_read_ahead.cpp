// platform/dos_read_ahead.cpp: reading a large regular file ahead of the viewer.
//
// The viewer reads a text in blocks of 4096 bytes. For a regular file open for
// reading only, each DosRead is served from a mapping of the file (a copy from
// the page cache, with no system call), or where the file cannot be mapped,
// from pieces of PieceBytes read into one buffer: the same bytes in the same
// order, with the end of the file or a host error where a direct read would
// have met them. (A helper thread filling a ring of pieces was tried: on a busy
// machine the viewer then waits for it to be scheduled.)
//
// A mapped file can shrink while it is read. Its size is looked at again after
// every PieceBytes delivered, and a copy from a page that has gone (SIGBUS) is
// caught and given up: the handle then reads the host directly from the
// position reached, which meets the new end of the file, or the error that
// made the page unreadable.
//
// A piece shorter than the piece size is the last one: the end of the file, or
// the bytes before a failed host read. Once the viewer has taken it, or the
// end of the mapping, the handle reads the host file directly from the
// position reached, so a file that grows, or a read that fails again, behaves
// as without the read-ahead.
#include "platform/dos_read_ahead.h"

#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dos_internal.h"

namespace {

struct ReadAheadRec {
    int Fd = -1;
    off_t Next = 0;  // pieces: host offset of the byte after the piece; mapped: of the next byte
    const uint8_t* Map = nullptr;  // the file's bytes from 0 to MapLen - 1; nil: pieces
    size_t MapLen = 0;
    off_t Limit = 0;             // mapped: deliver below this (the file's size when last looked at)
    off_t NextLook = 0;          // mapped: look at the file's size again from here
    off_t Dropped = 0;           // mapped: the pages below this are let go
    std::vector<uint8_t> Bytes;  // the piece size, allocated once
    size_t Len = 0;              // bytes of the piece read
    size_t Taken = 0;            // bytes of it delivered
    int Err = 0;                 // errno of the host read that ended a short piece
    bool Filled = false;         // the piece holds what is still to deliver
};

enum class SlotState : uint8_t { Undecided, Direct, Ahead };

SlotState States[DosHandleSlots];
ReadAheadRec* Records[DosHandleSlots];
uint32_t PieceBytes;
uint64_t FromFileBytes;
bool Mapping;

// ---- copies from a mapping, guarded against pages that have gone ----------------------------

sigjmp_buf CopyJump;
volatile sig_atomic_t Copying;  // a guarded copy is under way: its SIGBUS ends the copy
struct sigaction OldBusAction;
bool BusGuardInstalled;

void OnBus(int sig, siginfo_t* info, void* context) {
    if (Copying) {
        Copying = 0;
        siglongjmp(CopyJump, 1);
    }
    // Not a copy from a mapping: whoever had the signal before takes it.
    sigaction(SIGBUS, &OldBusAction, nullptr);
    if (OldBusAction.sa_flags & SA_SIGINFO) {
        if (OldBusAction.sa_sigaction) OldBusAction.sa_sigaction(sig, info, context);
        return;
    }
    if (OldBusAction.sa_handler != SIG_DFL && OldBusAction.sa_handler != SIG_IGN) {
        OldBusAction.sa_handler(sig);
        return;
    }
    // A fault happens again on return, now with the default action; one that
    // was sent is sent again.
    if (!info || info->si_code <= 0) raise(sig);
}

void InstallBusGuard() {
    if (BusGuardInstalled) return;
    struct sigaction sa {};
    sa.sa_sigaction = OnBus;
    sigemptyset(&sa.sa_mask);
    // Not blocked in the handler: the jump out of it leaves the mask alone.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    BusGuardInstalled = sigaction(SIGBUS, &sa, &OldBusAction) == 0;
}

// False when a page of src had gone (the file shrank or cannot be read).
bool GuardedCopy(uint8_t* dst, const uint8_t* src, size_t n) {
    if (sigsetjmp(CopyJump, 0) != 0) return false;
    Copying = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(dst, src, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    Copying = 0;
    return true;
}

// The mapping delivers no byte past what the file holds now. The pages
// delivered are let go, DropBytes at a time: they stay in the page cache, but
// would otherwise count as the program's memory.
constexpr off_t DropBytes = 4 << 20;
void LookAtSize(ReadAheadRec* r) {
    struct stat st;
    if (fstat(r->Fd, &st) == 0 && st.st_size < r->Limit) r->Limit = st.st_size;
    r->NextLook = r->Next + off_t(PieceBytes);
    off_t done = r->Next & ~off_t(4095);
    if (done - r->Dropped >= DropBytes) {
        madvise(const_cast<uint8_t*>(r->Map) + r->Dropped, size_t(done - r->Dropped),
                MADV_DONTNEED);
        r->Dropped = done;
    }
}

// A mapping of the whole file, reading from start; false when the host gives none.
bool MapFile(ReadAheadRec* r, off_t size, off_t start) {
    if (!BusGuardInstalled) InstallBusGuard();
    if (!BusGuardInstalled || size <= start) return false;
    void* p = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, r->Fd, 0);
    if (p == MAP_FAILED) return false;
    madvise(p, size_t(size), MADV_SEQUENTIAL);
    r->Map = static_cast<const uint8_t*>(p);
    r->MapLen = size_t(size);
    r->Limit = size;
    r->NextLook = start + off_t(PieceBytes);
    return true;
}

void Unmap(ReadAheadRec* r) {
    if (r && r->Map) munmap(const_cast<uint8_t*>(r->Map), r->MapLen);
}

void ReadPiece(ReadAheadRec* r) {
    size_t len = 0;
    int err = 0;
    while (len < r->Bytes.size()) {
        ssize_t n =
            pread(r->Fd, r->Bytes.data() + len, r->Bytes.size() - len, r->Next + off_t(len));
        if (n > 0) {
            len += size_t(n);
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        err = errno;
        break;
    }
    r->Next += off_t(len);
    r->Len = len;
    r->Taken = 0;
    r->Err = err;
    r->Filled = true;
}

// Decide at the first read: a regular file large enough is read ahead.
bool StartReadAhead(int slot, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) < FromFileBytes)
        return false;
    off_t start = lseek(fd, 0, SEEK_CUR);
    if (start < 0) return false;
    ReadAheadRec* r = new ReadAheadRec;
    r->Fd = fd;
    r->Next = start;
    if (!Mapping || !MapFile(r, st.st_size, start)) r->Bytes.resize(PieceBytes);
    Records[slot] = r;
    return true;
}

// The viewer has taken the last piece or the mapping's end: back to direct
// reads from there.
void FinishReadAhead(int slot) {
    ReadAheadRec* r = Records[slot];
    lseek(r->Fd, r->Next, SEEK_SET);
    Unmap(r);
    delete r;
    Records[slot] = nullptr;
    States[slot] = SlotState::Direct;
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
    if (r->Map) {
        if (r->Next >= r->NextLook) LookAtSize(r);
        off_t left = r->Limit - r->Next;
        size_t take = left < off_t(count) ? size_t(left > 0 ? left : 0) : count;
        if (take == 0 || !GuardedCopy(out, r->Map + r->Next, take)) {
            FinishReadAhead(slot);
            return false;
        }
        r->Next += off_t(take);
        *got = uint16_t(take);
        return true;
    }
    size_t done = 0;
    while (done < count) {
        if (!r->Filled) ReadPiece(r);
        size_t take = r->Len - r->Taken;
        if (take > count - done) take = count - done;
        std::memcpy(out + done, r->Bytes.data() + r->Taken, take);
        r->Taken += take;
        done += take;
        if (r->Taken < r->Len) break;
        if (r->Len < r->Bytes.size()) {
            // The last piece: a failed host read shows now if it is all that
            // is left, else on the next read, which reads the host directly.
            if (done == 0) *err = r->Err;
            FinishReadAhead(slot);
            break;
        }
        r->Filled = false;
    }
    *got = uint16_t(done);
    return true;
}

void DosReadAheadClose(int slot) {
    if (slot < 0 || slot >= DosHandleSlots) return;
    Unmap(Records[slot]);
    delete Records[slot];
    Records[slot] = nullptr;
    States[slot] = SlotState::Undecided;
}

void DosReadAheadReset() {
    for (int i = 0; i < DosHandleSlots; i++) DosReadAheadClose(i);
    PieceBytes = DefaultReadAheadPiece;
    FromFileBytes = DefaultReadAheadFrom;
    Mapping = true;
}

void DosReadAheadSetup(uint32_t pieceBytes, uint64_t fromFileBytes, bool mapping) {
    PieceBytes = pieceBytes ? pieceBytes : 1;
    FromFileBytes = fromFileBytes;
    Mapping = mapping;
}

int DosReadAheadActive() {
    int n = 0;
    for (ReadAheadRec* r : Records)
        if (r) n++;
    return n;
}
