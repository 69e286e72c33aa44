// files/names.cpp: the one prompt for file names and the normalisation that
// makes every name a full, upper-case DOS path (base of 8, extension of 3), so
// that two windows on the same file carry equal names; the default extension
// and the change of drive and directory.
#include "display/display.h"
#include "files/files.h"
#include "install/install.h"
#include "platform/dos.h"
#include "ui/ui.h"

constexpr int MsgExtPrompt = 377;
constexpr int MsgDirPrompt = 317;
constexpr int ErrExtWildcards = 49;
constexpr int ErrBadDirectory = 122;
constexpr int NameFieldWidth = 66;
constexpr int ExtFieldWidth = 6;
static const char DriveLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

static bool IsPathSeparator(uint8_t c) {
    return c == ':' || c == '\\';
}

// The drive number of a letter (A = 1), 0 when it is no drive letter.
static uint8_t DriveOfLetter(uint8_t c) {
    if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
    return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 1) : 0;
}

// "X:\path" for drive (0 = the current one, 1 = A): letter, colon, backslash
// and the path DOS keeps for it (nothing after the backslash at the root).
static NameStr CurrentDirOf(uint8_t drive) {
    uint8_t letter = drive ? uint8_t(DriveLetters[drive - 1]) : uint8_t('A' + DosGetDrive());
    char path[65] = {};
    if (DosGetCurrentDir(drive, path) != DosOk) path[0] = '\0';
    path[64] = '\0';
    NameStr dir;
    dir.Clear();
    dir.Append(letter);
    dir.Append(':');
    dir.Append('\\');
    dir.Append(path);
    return dir;
}

static void AppendBackslash(NameStr& dir) {
    if (dir.Len == 0 || dir[dir.Len] != '\\') dir.Append('\\');
}

// Empty when the prompt was escaped or left empty; last is then unchanged.
NameStr AskFileName(const String& prompt, const ExtStr& ext, bool addExt, NameStr& last) {
    NameStr result;
    result.Clear();
    CommandAborted = false;
    String answer;
    answer.Clear();
    answer.Set(last);
    AskString(prompt, NameFieldWidth, answer);
    if (CommandAborted || answer.Empty()) return result;
    result.Set(answer);
    NormalizeFileName(result);
    if (addExt) AddDefaultExt(ext, result);
    last = result;
    return result;
}

void NormalizeFileName(NameStr& name) {
    UpcaseString(name);
    int lead = 0;
    while (lead < name.Len && name[lead + 1] == BlankChar) lead++;
    name.Delete(1, lead);
    int blank = name.Find(BlankChar);
    if (blank) name.SetLength(blank - 1);
    int d = 0;
    if (HasExtension(name, &d)) {
        if (name.Len - d > 3) name.SetLength(d + 3);
    } else {
        d = name.Len + 1;
    }
    int s = 0;
    for (int i = d - 1; i >= 1; i--)
        if (IsPathSeparator(name[i])) {
            s = i;
            break;
        }
    while (d - s > 9) {
        name.Delete(d - 1, 1);
        d--;
    }
    name = ExpandPath(name);
}

// Components such as . and .. stay as typed; DOS resolves them when used.
NameStr ExpandPath(const NameStr& name) {
    NameStr full;
    int c = name.Find(':');
    if (c) {
        if (c < name.Len && name[c + 1] == '\\') return name;
        NameStr rest = name;
        rest.Delete(1, c);
        full = CurrentDirOf(name.Len ? DriveOfLetter(name[1]) : 0);
        AppendBackslash(full);
        full.Append(rest);
    } else if (name.Len && name[1] == '\\') {
        NameStr dir = CurrentDirOf(0);
        full.Clear();
        full.Append(dir.Ch, 2);
        full.Append(name);
    } else {
        full = CurrentDirOf(0);
        AppendBackslash(full);
        full.Append(name);
    }
    return full;
}

void AddDefaultExt(const ExtStr& ext, NameStr& name) {
    if (HasExtension(name)) return;
    name.Append('.');
    name.Append(ext);
}

// dot gets the position of the last '.', 0 if none; a dot inside a directory
// part does not make an extension.
bool HasExtension(const NameStr& name, int* dot) {
    int d = 0;
    for (int i = name.Len; i >= 1; i--)
        if (name[i] == '.') {
            d = i;
            break;
        }
    if (dot) *dot = d;
    return d > 0 && name.Find('\\', d + 1) == 0;
}

// Asks again after error 49 until the answer has no wildcard or the prompt is
// escaped; an empty answer clears the extension.
void DefaultExtCommand() {
    for (;;) {
        String answer;
        answer.Clear();
        answer.Set(DefaultExt());
        AskString(MessageText(MsgExtPrompt), ExtFieldWidth, answer);
        if (CommandAborted) return;
        if (answer.Find('?') || answer.Find('*')) {
            ShowError(ErrExtWildcards);
            continue;
        }
        if (answer.Len && answer[1] == '.') answer.Delete(1, 1);
        UpcaseString(answer);
        ExtStr ext;
        ext.Clear();
        ext.Set(answer);
        SetDefaultExt(ext);
        return;
    }
}

void ChangeDirCommand() {
    NameStr last = CurrentDirOf(0);
    NameStr path = AskFileName(MessageText(MsgDirPrompt), ExtStr{}, false, last);
    ChangeDir(path);
}

// Error 122 when the drive or the directory cannot be made current; a drive
// selected before a failing directory change stays current.
void ChangeDir(const NameStr& path) {
    if (CommandAborted || path.Empty()) return;
    NameStr p = path;
    if (p.Len > 1 && p[p.Len] == '\\' && p[p.Len - 1] != ':') p.SetLength(p.Len - 1);
    bool failed = false;
    bool changeDir = true;
    if (p.Len >= 2 && DriveOfLetter(p[1]) && p[2] == ':') {
        uint8_t drive = uint8_t(DriveOfLetter(p[1]) - 1);
        DosSelectDrive(drive);
        failed = DosGetDrive() != drive;
        changeDir = !failed && p.Len > 2;
    }
    if (changeDir) {
        char host[65];
        std::memcpy(host, p.Ch, p.Len);
        host[p.Len] = '\0';
        failed = DosChangeDir(host) != DosOk;
    }
    // A critical error raised by the drive is part of this check too.
    if (IoStatus() != 0) failed = true;
    if (failed) ShowError(ErrBadDirectory);
}
