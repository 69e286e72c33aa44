// files/files.h: DOS errors, file names and directories, opening and reading,
// writing and closing.
#pragma once
#include <cstdint>

#include "platform/dos.h"
#include "platform/runtime.h"
#include "text/text_store.h"

constexpr int IoBufferSize = 4096;
constexpr int MaxLoadedLine = 998;          // longer lines are cut into pieces of this size
extern uint8_t IoBuffer[IoBufferSize + 1];  // positions 1..4096; reader, writers and search
extern NameStr LastOpenName;                // empty: initial value of the open prompt
extern NameStr LastBlockName;               // empty: initial value of the block-write prompt
extern bool CritErrorSeen;                  // false: the critical-error handler ran
extern uint8_t CritErrorCode;               // 0: the code DOS passed to it

// ---- DOS errors (dos_errors.cpp) ---------------------------------------------------
uint8_t CritErrorHandler(uint8_t code);  // the 24h handler: records, answers "ignore"
void InstallCritErrorHandler();          // start-up step 7
uint16_t IoStatus();                     // reads and clears the I/O result and the record
bool ReportIoStatus();                   // true on failure, after the error was shown
bool ReadBlockChecked(FileRec& f, uint8_t* buf, uint16_t count, uint16_t& got);  // true on failure
void WriteBlockChecked(FileRec& f, const uint8_t* buf, uint16_t count);  // error 240 when short
bool IsDevice(const NameStr& name);  // opens the name for reading and closes it again
bool IsDevice(const FileRec& f);     // the open file f is a device
bool FileExists(const NameStr& name);
inline void AssignName(FileRec& f, const NameStr& name) {
    Assign(f, name.Ch, name.Len);
}
// Open an existing file for reading only, so that a read-only file can be viewed;
// the I/O result is left for the caller's status check. FileMode is not used.
inline void ResetForReading(FileRec& f) {
    ResetWithMode(f, DosReadOnly);
}

// ---- names and directories (names.cpp) -----------------------------------------------
NameStr AskFileName(const String& prompt, const ExtStr& ext, bool addExt, NameStr& last);
void NormalizeFileName(NameStr& name);
NameStr ExpandPath(const NameStr& name);
void AddDefaultExt(const ExtStr& ext, NameStr& name);
bool HasExtension(const NameStr& name, int* dot = nullptr);
template <int N>
inline void UpcaseString(PStr<N>& s) {
    for (int i = 1; i <= s.Len; i++)
        if (s[i] >= 'a' && s[i] <= 'z') s[i] = uint8_t(s[i] - 32);
}
void DefaultExtCommand();
void ChangeDirCommand();
void ChangeDir(const NameStr& path);  // error 122

// ---- opening and reading (reader.cpp) ----------------------------------------------------
void OpenFileCommand();
void OpenFile(const NameStr& name);  // failure shows as CommandFailed
bool OpenStandardInput();            // the first file from standard input; false: it failed
bool ShareOpenText(const NameStr& name);
void ReadFileIntoText(const NameStr& name);
bool StoreLoadedLine(int count);

// ---- UTF-8 texts (utf8_text.cpp) ---------------------------------------------------------
// Whether the first block p[0..n) of a file makes it a UTF-8 text: valid UTF-8
// with at least one multi-byte sequence (cut: the block ends inside the file,
// so a sequence may be cut there). Always false with --cp437.
bool IsUtf8Text(const uint8_t* p, int n, bool cut);

// ---- writing and closing (writer.cpp) -------------------------------------------------------
void WriteTextAsCommand();
void WriteText(const NameStr& name);
void MakeBackup(const NameStr& name);
void WriteBlockCommand();
void WriteBlock(const NameStr& name);
void CloseWindowCommand();
