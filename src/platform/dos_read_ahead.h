// platform/dos_read_ahead.h: reading a large regular file ahead of the viewer's
// reads, by handle slot. Not for the viewer.
#pragma once
#include <cstdint>

constexpr uint32_t DefaultReadAheadPiece = 256u << 10;  // bytes per host read
constexpr uint64_t DefaultReadAheadFrom = 1u << 20;     // smallest file that is read ahead

// Serve a read of the regular file fd, open for reading only in handle slot
// `slot`, from its read-ahead; the first read decides whether the file is read
// ahead. False when it is not (the caller reads fd itself, at the position the
// read-ahead reached). Else *got holds the bytes delivered, and *err the errno
// of a host read that failed before any byte of this call (0 if none).
bool DosReadAheadRead(int slot, int fd, void* buf, uint16_t count, uint16_t* got, int* err);
// End the read-ahead of a slot that is being closed.
void DosReadAheadClose(int slot);
// Every slot closed and the start settings: DefaultReadAheadPiece and
// DefaultReadAheadFrom.
void DosReadAheadReset();
// For tests: the bytes of each host read and the smallest file read ahead
// (0: every regular file).
void DosReadAheadSetup(uint32_t pieceBytes, uint64_t fromFileBytes);
// Slots that read ahead now (the end of the file not yet delivered).
int DosReadAheadActive();
