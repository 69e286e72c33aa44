// platform/dos_read_ahead.cpp: reading a large regular file ahead of the viewer.
//
// The viewer reads a text in blocks of 4096 bytes. For a regular file open for
// reading only, a helper thread reads the host file in large pieces into a ring
// of RingPieces buffers while the viewer works on the blocks before, and each
// DosRead is served from the ring: the same bytes in the same order, and the
// end of the file or a host error where a direct read would have met them.
//
// The helper fills pieces in order; the viewer takes them in order. A piece
// shorter than the piece size is the last one: the end of the file, or the
// bytes before a failed host read. Once the viewer has taken it, the helper is
// gone and the handle reads the host file directly from the position reached,
// so a file that grows, or a read that fails again, behaves as without the
// read-ahead.
#include "platform/dos_read_ahead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dos_internal.h"

namespace {

constexpr int RingPieces = 4;

struct Piece {
    std::vector<uint8_t> Bytes;  // the piece size, allocated once
    size_t Len = 0;              // bytes read into it
    int Err = 0;                 // errno of the host read that ended a short piece
};

struct ReadAheadRec {
    int Fd = -1;
    off_t Start = 0;  // host offset of the first byte read ahead
    size_t PieceBytes = 0;
    Piece Ring[RingPieces];
    std::thread Helper;
    std::mutex Lock;
    std::condition_variable Filled;   // the helper finished a piece
    std::condition_variable Emptied;  // the viewer gave a piece back, or Stop
    uint64_t Head = 0;                // pieces the viewer has taken whole
    uint64_t Tail = 0;                // pieces the helper has filled
    bool Stop = false;                // the helper is to end
    // The viewer's side, touched by the viewer only:
    bool HeadReady = false;  // the piece at Head is known to be filled
    size_t Taken = 0;        // bytes of the piece at Head already delivered
    uint64_t Delivered = 0;  // bytes delivered in all
};

enum class SlotState : uint8_t { Undecided, Direct, Ahead };

SlotState States[DosHandleSlots];
// Never destroyed at exit: a helper may still wait on its record then.
ReadAheadRec* Records[DosHandleSlots];
uint32_t PieceBytes;
uint64_t FromFileBytes;

void Fill(ReadAheadRec* r) {
    off_t at = r->Start;
    for (uint64_t k = 0;; k++) {
        Piece* p;
        {
            std::unique_lock<std::mutex> l(r->Lock);
            r->Emptied.wait(l, [&] { return r->Stop || k - r->Head < RingPieces; });
            if (r->Stop) return;
            p = &r->Ring[k % RingPieces];
        }
        size_t len = 0;
        int err = 0;
        while (len < r->PieceBytes) {
            ssize_t n = pread(r->Fd, p->Bytes.data() + len, r->PieceBytes - len, at + off_t(len));
            if (n > 0) {
                len += size_t(n);
                continue;
            }
            if (n == 0) break;
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        at += off_t(len);
        p->Len = len;
        p->Err = err;
        {
            std::lock_guard<std::mutex> l(r->Lock);
            r->Tail = k + 1;
        }
        r->Filled.notify_one();
        if (len < r->PieceBytes) return;
    }
}

void StopHelper(ReadAheadRec* r) {
    {
        std::lock_guard<std::mutex> l(r->Lock);
        r->Stop = true;
    }
    r->Emptied.notify_one();
    if (r->Helper.joinable()) r->Helper.join();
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
    r->Start = start;
    r->PieceBytes = PieceBytes;
    for (Piece& p : r->Ring) p.Bytes.resize(PieceBytes);
    r->Helper = std::thread(Fill, r);
    Records[slot] = r;
    return true;
}

// The viewer has taken the last piece: back to direct reads from there.
void FinishReadAhead(int slot) {
    ReadAheadRec* r = Records[slot];
    StopHelper(r);
    lseek(r->Fd, r->Start + off_t(r->Delivered), SEEK_SET);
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
    size_t done = 0;
    while (done < count) {
        if (!r->HeadReady) {
            std::unique_lock<std::mutex> l(r->Lock);
            r->Filled.wait(l, [&] { return r->Tail > r->Head; });
            r->HeadReady = true;
        }
        Piece& p = r->Ring[r->Head % RingPieces];
        size_t take = p.Len - r->Taken;
        if (take > count - done) take = count - done;
        std::memcpy(out + done, p.Bytes.data() + r->Taken, take);
        r->Taken += take;
        r->Delivered += take;
        done += take;
        if (r->Taken < p.Len) break;
        if (p.Len < r->PieceBytes) {
            // The last piece: a failed host read shows now if it is all that
            // is left, else on the next read, which reads the host directly.
            if (done == 0) *err = p.Err;
            FinishReadAhead(slot);
            break;
        }
        {
            std::lock_guard<std::mutex> l(r->Lock);
            r->Head++;
        }
        r->Emptied.notify_one();
        r->HeadReady = false;
        r->Taken = 0;
    }
    *got = uint16_t(done);
    return true;
}

void DosReadAheadClose(int slot) {
    if (slot < 0 || slot >= DosHandleSlots) return;
    if (ReadAheadRec* r = Records[slot]) {
        StopHelper(r);
        delete r;
        Records[slot] = nullptr;
    }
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
