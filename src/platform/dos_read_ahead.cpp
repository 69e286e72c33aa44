// platform/dos_read_ahead.cpp: reading a large regular file ahead of the viewer.
//
// The viewer reads a text in blocks of 4096 bytes. For a regular file open for
// reading only, the host file is read in pieces of PieceBytes into one buffer,
// and each DosRead is served from it: the same bytes in the same order, with
// the end of the file or a host error where a direct read would have met them,
// in a sixty-fourth of the host calls. (A helper thread filling a ring of
// pieces was tried: on a busy machine the viewer then waits for it to be
// scheduled, and the copy it takes over is a small part of loading. So was a
// mapping of the file: its pages count as the program's resident memory until
// they are let go, and letting them go as the reading goes on cost what the
// saved copy gained.)
//
// A piece shorter than the piece size is the last one: the end of the file, or
// the bytes before a failed host read. Once the viewer has taken it, the handle
// reads the host file directly from the position reached, so a file that
// grows, or a read that fails again, behaves as without the read-ahead.
#include "platform/dos_read_ahead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dos_internal.h"

namespace {

struct ReadAheadRec {
    int Fd = -1;
    off_t Next = 0;              // host offset of the byte after the piece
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
    r->Bytes.resize(PieceBytes);
    Records[slot] = r;
    return true;
}

// The viewer has taken the last piece: back to direct reads from there.
void FinishReadAhead(int slot) {
    ReadAheadRec* r = Records[slot];
    lseek(r->Fd, r->Next, SEEK_SET);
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
    delete Records[slot];
    Records[slot] = nullptr;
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
