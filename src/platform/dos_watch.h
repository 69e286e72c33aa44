// platform/dos_watch.h: following a file under its name, as a log is followed.
// One file at a time: opened by its DOS name, read on from where the viewer's
// read of it ended, and looked at again (a stat of its name, no reading) when
// the viewer asks, every few hundred ms while it waits for a key. The name is
// kept as the host path it resolved to, so a file that another one replaces
// under that name (a rotated log) is followed there.
#pragma once
#include <cstdint>

// What a look found.
enum class DosWatchChange : uint8_t {
    None,      // nothing new (also while the name names nothing, or no file)
    Grew,      // bytes past the position: DosWatchRead gives them
    Shrank,    // the file is shorter than the position: read again from its start
    Replaced,  // the name names another file now: that one is read from its start
    // The bytes just before the position are no longer those given (the file
    // was truncated and written again, as long or longer, between two looks):
    // read again from its start.
    Rewritten,
};

constexpr uint64_t DosWatchFromEnd = ~uint64_t(0);  // DosWatchStart from the file's end now

// Follow the regular file dosName names, from byte `from` on (a file shorter
// than that is found shrunk by the next look). DosOk, or the DOS error (a
// device, FIFO or directory: DosAccessDenied). Any file followed before is let go.
uint8_t DosWatchStart(const char* dosName, uint64_t from);
// The file as it is now. Before a replacement is reported, the bytes the file
// followed so far still held are given (Grew).
DosWatchChange DosWatchLook();
// Up to count bytes from the position on; *got 0 at the file's current end.
uint8_t DosWatchRead(void* buf, uint16_t count, uint16_t* got);
void DosWatchStop();       // no file followed; the descriptor closed
bool DosWatchOn();         // a file is followed
uint64_t DosWatchLooks();  // looks since the start, for tests: the loop does not spin
