// files/files.h: DOS errors, file names and directories, opening and reading,
// writing and closing.
#pragma once
#include <cstdint>

#include "base/io_buffer.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "text/reading.h"
#include "text/text_store.h"

constexpr int MaxLoadedLine = 998;  // longer lines are cut into pieces of this size
extern NameStr LastOpenName;        // empty: initial value of the open prompt
extern NameStr LastBlockName;       // empty: initial value of the block-write prompt
extern bool CritErrorSeen;          // start false; true: the critical-error handler ran
extern uint8_t CritErrorCode;       // 0: the code DOS passed to it

// ---- DOS errors (dos_errors.cpp) ---------------------------------------------------
// Every file operation ends in a status check; a failure shows error 128 for a critical error,
// else the I/O result itself (2, 3, 5, 100, 101, ...), and so sets CommandFailed.
uint8_t CritErrorHandler(uint8_t code);  // the 24h handler: records, answers "ignore"
void FilesInit();  // start-up (StartUp): prompt names empty, the critical-error handler installed
uint16_t IoStatus();    // reads and clears the I/O result and the record
bool ReportIoStatus();  // true on failure, after the error was shown
// Up to count bytes into buf, got how many (fewer: the end of the file); the failure is shown.
bool ReadBlockChecked(FileRec& f, uint8_t* buf, uint16_t count, uint16_t& got);  // true on failure
// count bytes from buf; a failure shows its error.
void WriteBlockChecked(FileRec& f, const uint8_t* buf, uint16_t count);  // error 240 when short
// True when name opens (for reading) as a device; one that does not open is none.
// Opens the name for reading and closes it again; shows no error.
bool IsDevice(const NameStr& name);
bool IsDevice(const FileRec& f);  // the open file f is a device
// True when name opens for reading and is no device (read-only files count); shows no error.
bool FileExists(const NameStr& name);
// Assign, from a NameStr.
inline void AssignName(FileRec& f, const NameStr& name) {
    Assign(f, name.Ch, name.Len);
}
// Open an existing file for reading only, so that a read-only file can be viewed;
// the I/O result is left for the caller's status check. FileMode is not used.
inline void ResetForReading(FileRec& f) {
    ResetWithMode(f, DosReadOnly);
}

// ---- names and directories (names.cpp) -----------------------------------------------
// Asks with last offered (CommandAborted cleared first); the answer taken by TakeFileName (a file
// wanted when addExt) and kept in last. Empty, last unchanged, after Esc or an empty answer, and
// after the error of a name TakeFileName refuses (error 206 for a typed answer that fills the
// field: what was typed past it is lost). A name handed over for the prompt is its answer.
NameStr AskFileName(const String& prompt, const ExtStr& ext, bool addExt, NameStr& last);
// The program's own names (the command line's) reach a name prompt as its answer, never as keys:
// the prompt that opens while QueuedKeys is keysLeft takes name (which stays valid till then)
// whole, once its Enter is read. Names handed for earlier prompts are dropped then.
void HandNameToPrompt(const char* name, int keysLeft);
void DropHandedNames();  // none handed (start-up)
// A typed name into name. A host path (starting with / or ~, or holding a /) becomes the DOS name
// of that very file (errors 200 to 204 when it has none); any other name is normalised, with ext
// added when forFile (error 3 when the result passes 64 characters). With forFile a name that
// names a directory is refused too (error 205). False after the error, name empty.
bool TakeFileName(const String& typed, const ExtStr& ext, bool forFile, NameStr& name);
// Upper case, leading blanks and all from an inner blank dropped, extension cut to 3 and the last
// component's base to 8, then ExpandPath.
void NormalizeFileName(NameStr& name);
// name as a full path from the drive on: the drive's current directory put in front where missing.
NameStr ExpandPath(const NameStr& name);
// "." and ext appended to a name without an extension.
void AddDefaultExt(const ExtStr& ext, NameStr& name);
// True when the last component holds a '.'; *dot gets the position of the last '.' (0: none).
bool HasExtension(const NameStr& name, int* dot = nullptr);
// a-z to A-Z in s.
template <int N>
inline void UpcaseString(PStr<N>& s) {
    for (int i = 1; i <= s.Len; i++)
        if (s[i] >= 'a' && s[i] <= 'z') s[i] = uint8_t(s[i] - 32);
}
// Asks for the default extension (again after error 49 for a wildcard); changes it in memory.
void DefaultExtCommand();
// Asks for a drive or directory (the current one offered) and changes to it (ChangeDir).
void ChangeDirCommand();
// The drive, then the directory of path made current; nothing for an empty path or after an abort.
void ChangeDir(const NameStr& path);  // error 122

// ---- opening and reading (reader.cpp) ----------------------------------------------------
// Asks for a file and opens it in a window split off (the first file: in the NONAME window).
// Error 127 at six files; a failure closes the new window, or for the first file ends the program.
void OpenFileCommand();
// name (empty: NONAME) into the current window: shared with a window showing it, read, or a new
// empty text (" New File") after a create test; errors 34, 128, 5 and the reader's.
void OpenFile(const NameStr& name);  // failure shows as CommandFailed
bool OpenStandardInput();            // the first file from standard input; false: it failed
// True when another window shows name: the current window takes its text (its own freed if alone).
bool ShareOpenText(const NameStr& name);
// The file's lines go in at the current window's cursor; Unix or DOS style set on the text. A read
// error (shown) or error 35 stops it, keeping the lines read; nothing once aborted.
void ReadFileIntoText(const NameStr& name);

// ---- reading while the user reads (reader.cpp) ------------------------------------------------
// How a read goes on in the main loop, and the queries on it and the wait that the commands use,
// are in text/reading.h; here is what starts, runs and ends it.
extern bool ReadInBackground;  // start false; true: the open command may leave the read to the loop
extern uint32_t WideSteps;     // 0: slices of a read whose lines were found on several processors
constexpr int InputPollMs = 100;  // a pipe that sends nothing is looked at again after this
void ReadingInit();               // no read goes on, none may (start-up)
// A slice of the read (about 1 MB, less when a key is waiting or the pipe pauses); once the input
// is over the read is closed (FinishReading). True when no read goes on any more.
bool ReadSlice();
// A read whose input is over is closed: the line it went in at joined back in front of the file's
// first line (every window, the block and the markers carried), the message line cleared.
void FinishReading();
// The read stopped at once, keeping what was read (with report, error 37 shown first), and closed.
void StopReading(bool report);

// ---- following the end of a text (reader.cpp) -------------------------------------------
// ^Q T: the current window goes to the end of its text and stays there while more comes: the
// rest of a read that goes on (a pipe as it sends), then the file of that name as it grows on
// the disk, looked at every FollowPollMs. A file that shrinks is read again from its start, one
// that another file replaced under its name (a rotated log) is read from that one's start, both
// with a notice; the new lines come after those the text holds. The next key ends it.
constexpr int FollowPollMs = 250;  // the main loop sleeps this long between looks
void FollowCommand();
bool Following();
void StopFollowing();
// The idle pass's look: the window to the end of what came, the file looked at when its time
// has come and its new bytes read. True when nothing changed (the loop may sleep).
bool FollowLook();

// ---- the help (help.cpp) -------------------------------------------------------------------
// The help in a window divided off (the first file: the NONAME window), or sharing the text of a
// help already shown: every binding of the key table with what it does, the additions, notes on
// names. Error 127 at six files; a failure (22, 35) closes the new window.
void HelpCommand();
bool IsHelpText(const NameStr& name);  // the name of the help's windows, which no file has
// Key bytes as typed: "^K B", "Ctrl-PgUp", "Shift-F3" (a later key as its letter).
String FormatKeySequence(const uint8_t* keys, int n);

// ---- UTF-8 texts (utf8_text.cpp) ---------------------------------------------------------
// A text is a UTF-8 text when its first byte from 0x80 up begins a valid multi-byte sequence;
// decided once, by that byte and the few after it, wherever in the text it lies.
struct Utf8Watch {
    bool Known;      // the style is decided
    bool Utf8;       // decided, and a UTF-8 text
    int SeqLen;      // 0, or the bytes in Seq: a first byte from 0x80 up and those after it, too
    uint8_t Seq[4];  // few so far to decide
};
void StartUtf8Watch(Utf8Watch& w);  // nothing seen yet; decided (not UTF-8) with --cp437
// The text's next n bytes. While SeqLen is 0, bytes below 0x80 may be left out. A text that ends
// with SeqLen > 0 is no UTF-8 text (its Utf8 stays false).
void WatchUtf8(Utf8Watch& w, const uint8_t* p, int n);

// ---- writing and closing (writer.cpp) -------------------------------------------------------
// Asks for a name (and, for an existing file, whether to overwrite it) and writes the text; on
// success every window on the text takes the name.
void WriteTextAsCommand();
// The current window's text to name, an existing file first backed up (error 104). A write error
// (ReportIoStatus, 240) or the abort key leaves the target as it was.
void WriteText(const NameStr& name);
// name's content also under its .BAK name (none for a .BAK target); error 104 when that fails.
void MakeBackup(const NameStr& name);
// Error 26 without a shown block; else asks for a name (and whether to overwrite) and writes it.
void WriteBlockCommand();
// The block to name, short lines padded with blanks; no backup; fails as WriteText does.
void WriteBlock(const NameStr& name);
// Closes the current window, the one above becoming current; the last window ends the program.
void CloseWindowCommand();
