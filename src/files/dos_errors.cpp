// files/dos_errors.cpp: the critical-error handler, the one status check that
// ends every file operation, the checked block transfers and the small file
// tests.
//
// The status is 16 bits: the high byte is the critical-error code recorded by
// the handler (13 standing in for code 0, so that a write-protect error never
// reads as success), the low byte the run time's I/O result.
#include "files/files.h"
#include "input/input.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "ui/ui.h"

constexpr uint8_t CritVector = 0x24;
constexpr uint8_t CritWriteProtectStandIn = 13;
constexpr uint16_t DeviceBit = 0x80;

// Runs inside the failing DOS call: only records the code and tells DOS to
// ignore the error, so the call returns and the next status check reports it.
uint8_t CritErrorHandler(uint8_t code) {
    CritErrorSeen = true;
    CritErrorCode = code;
    return 0;
}

// No name asked for yet; the handler installed, no error recorded.
void FilesInit() {
    LastOpenName.Clear();
    LastBlockName.Clear();
    DosSetVector(CritVector, CritErrorHandler);
    CritErrorSeen = false;
    CritErrorCode = 0;
}

// The I/O result of the last operation, with a recorded critical error in the
// high byte; both sources are cleared, so each failure is reported once.
uint16_t IoStatus() {
    uint16_t r = IoResult();
    if (CritErrorSeen) {
        uint8_t code = CritErrorCode ? CritErrorCode : CritWriteProtectStandIn;
        r = uint16_t((code << 8) | (r & 0xFF));
        CritErrorCode = 0;
        CritErrorSeen = false;
    }
    return r;
}

// True on failure, after error 128 (any critical error) or the I/O result's
// own number has been shown.
bool ReportIoStatus() {
    uint16_t s = IoStatus();
    if (s >> 8)
        ShowError(ErrCritical);
    else if (s != 0)
        ShowError(s);
    return s != 0;
}

// Fewer bytes than asked is the end of the file, not an error. True on failure.
bool ReadBlockChecked(FileRec& f, uint8_t* buf, uint16_t count, uint16_t& got) {
    got = 0;
    BlockRead(f, buf, count, &got);
    return ReportIoStatus();
}

// A short write without an I/O error is a full disk: error 240. A device
// that waits for its reader gives way to a key typed meanwhile: the key is
// taken (the abort key ends the write quietly) and the rest is written.
void WriteBlockChecked(FileRec& f, const uint8_t* buf, uint16_t count) {
    for (;;) {
        uint16_t written = 0;
        BlockWrite(f, buf, count, &written);
        if (ReportIoStatus() || written == count) return;
        if (!IsDevice(f) || !ConsoleKeyPressed()) break;
        PollKeyboard();
        if (CommandAborted) return;
        // Keys that cannot be taken (the ring is full) would stop every write.
        if (written == 0 && ConsoleKeyPressed()) break;
        buf += written;
        count = uint16_t(count - written);
    }
    ShowError(ErrShortWrite);
}

bool IsDevice(const FileRec& f) {
    uint16_t info = 0;
    return DosDeviceInfo(uint16_t(f.Handle), &info) == DosOk && (info & DeviceBit);
}

// Open the name for reading only, so that the tests below do not depend on
// whether the file may be written. True when it opened; the status is taken.
static bool OpenToTest(FileRec& f, const NameStr& name) {
    AssignName(f, name);
    ResetForReading(f);
    return IoStatus() == 0;
}

static void CloseTested(FileRec& f) {
    Close(f);
    IoStatus();
}

// A name that cannot be opened is no device.
bool IsDevice(const NameStr& name) {
    FileRec f;
    if (!OpenToTest(f, name)) return false;
    bool device = IsDevice(f);
    CloseTested(f);
    return device;
}

// An existing file that is not a device (read-only files count as existing):
// one open answers both.
bool FileExists(const NameStr& name) {
    FileRec f;
    if (!OpenToTest(f, name)) return false;
    bool device = IsDevice(f);
    CloseTested(f);
    return !device;
}
