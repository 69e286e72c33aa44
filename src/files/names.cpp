// files/names.cpp: the one prompt for file names and the normalisation that
// makes every name a full, upper-case DOS path (base of 8, extension of 3), so
// that two windows on the same file carry equal names; the default extension
// and the change of drive and directory.
//
// The work is done on strings long enough for any typed name with its
// directory and extension; a full name longer than a NameStr holds is refused
// at the prompt, never cut (cut, it would name some other file).
#include <cstring>

#include "display/display.h"
#include "files/files.h"
#include "input/input.h"
#include "install/install.h"
#include "platform/dos.h"
#include "ui/ui.h"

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
static String CurrentDirOf(uint8_t drive) {
    uint8_t letter = drive ? uint8_t(DriveLetters[drive - 1]) : uint8_t('A' + DosGetDrive());
    char path[65] = {};
    if (DosGetCurrentDir(drive, path) != DosOk) path[0] = '\0';
    path[64] = '\0';
    String dir;
    dir.Clear();
    dir.Append(letter);
    dir.Append(':');
    dir.Append('\\');
    dir.Append(path);
    return dir;
}

static void AppendBackslash(String& dir) {
    if (dir.Len == 0 || dir[dir.Len] != '\\') dir.Append('\\');
}

static void Normalize(String& name);
static void AddExtension(const ExtStr& ext, String& name);

// True when a typed name is a host path: it starts with / or ~, or holds a /
// (which no DOS name does).
template <int N>
static bool IsHostPathForm(const PStr<N>& name) {
    return name.Len > 0 && (name[1] == '/' || name[1] == '~' || name.Find('/') != 0);
}

// The error that tells why a host path has no DOS name.
static int HostPathError(HostPathProblem problem) {
    switch (problem) {
        case HostPathProblem::TooLong:
            return ErrNameTooLong;
        case HostPathProblem::NoDirectory:
            return ErrNoSuchDirectory;
        case HostPathProblem::NamesAnother:
            return ErrNamesAnother;
        case HostPathProblem::NoDosName:
            return ErrNoDosName;
        case HostPathProblem::NoHome:
            return ErrNoHome;
        default:
            return ErrPathNotFound;
    }
}

// A host path, blanks at both ends dropped, as the DOS name of that very file:
// no case folding, no cutting, no default extension. False after the error
// that says why it has none.
static bool HostPathName(const String& typed, NameStr& name) {
    int from = 1, to = typed.Len;
    while (from <= to && typed[from] == BlankChar) from++;
    while (to >= from && typed[to] == BlankChar) to--;
    char host[256];
    int n = to - from + 1;
    std::memcpy(host, &typed.Ch[from - 1], size_t(n));
    host[n] = '\0';
    char dos[65];
    HostPathProblem problem = DosNameOfTypedPath(host, dos);
    if (problem != HostPathProblem::None) {
        ShowError(HostPathError(problem));
        return false;
    }
    name.Set(dos);
    return true;
}

bool TakeFileName(const String& typed, const ExtStr& ext, bool forFile, NameStr& name) {
    name.Clear();
    String answer = typed;
    int lead = 0;
    while (lead < answer.Len && answer[lead + 1] == BlankChar) lead++;
    String trimmed = answer;
    trimmed.Delete(1, lead);
    if (IsHostPathForm(trimmed)) {
        if (!HostPathName(trimmed, name)) return false;
    } else {
        Normalize(answer);
        if (forFile) AddExtension(ext, answer);
        if (answer.Len > int(sizeof name.Ch)) {
            ShowError(ErrPathNotFound);
            return false;
        }
        name.Set(answer);
    }
    if (forFile) {
        char dos[65];
        std::memcpy(dos, name.Ch, size_t(name.Len));
        dos[name.Len] = '\0';
        if (DosKindOfName(dos) == DosNameKind::Directory) {
            ShowError(ErrIsDirectory);
            name.Clear();
            return false;
        }
    }
    return true;
}

// Names handed over for prompts, in the order their prompts open: the name
// and the count of queued keys left when its prompt opens.
struct HandedName {
    const char* Name;
    int KeysLeft;
};
constexpr int MaxHandedNames = 8;
static HandedName HandedNames[MaxHandedNames];
static int HandedCount;

void HandNameToPrompt(const char* name, int keysLeft) {
    if (HandedCount < MaxHandedNames) HandedNames[HandedCount++] = HandedName{name, keysLeft};
}

void DropHandedNames() {
    HandedCount = 0;
}

// The name handed for the prompt opening now (nullptr: none); it and those
// before it are taken off.
static const char* TakeHandedName() {
    if (QueuedKeys == 0) {
        HandedCount = 0;
        return nullptr;
    }
    for (int i = 0; i < HandedCount; i++) {
        if (HandedNames[i].KeysLeft != QueuedKeys) continue;
        const char* name = HandedNames[i].Name;
        int rest = HandedCount - i - 1;
        for (int j = 0; j < rest; j++) HandedNames[j] = HandedNames[i + 1 + j];
        HandedCount = rest;
        return name;
    }
    return nullptr;
}

// Empty when the prompt was escaped or left empty, or (after an error) when
// the name has no DOS name, does not fit, or names a directory where a file is
// wanted; last is then unchanged. A typed answer that fills the field may have
// lost its end there: refused, since cut it would name some other file.
NameStr AskFileName(const String& prompt, const ExtStr& ext, bool addExt, NameStr& last) {
    NameStr result;
    result.Clear();
    CommandAborted = false;
    String answer;
    answer.Clear();
    const char* handed = TakeHandedName();
    if (!handed) answer.Set(last);
    // The field takes what fits on the row after the prompt, less two.
    int promptLen = prompt.Len < 80 ? prompt.Len : 80;
    int room =
        (NameFieldWidth < ScreenWidth - promptLen ? NameFieldWidth : ScreenWidth - promptLen) - 2;
    // A handed name is never typed: the field only reads the Enter queued after it.
    AskString(prompt, NameFieldWidth, answer);
    if (CommandAborted) return result;
    if (handed) {
        size_t len = std::strlen(handed);
        if (len > sizeof answer.Ch) {
            ShowError(ErrNameTooLong);
            return result;
        }
        answer.Set(reinterpret_cast<const uint8_t*>(handed), int(len));
    } else if (answer.Len >= room) {
        ShowError(ErrFieldFull);
        return result;
    }
    if (answer.Empty()) return result;
    if (!TakeFileName(answer, ext, addExt, result)) return result;
    last = result;
    return result;
}

// The position of the last '.' in dot (0 if none); true when it starts an
// extension, that is when no directory part follows it.
template <int N>
static bool ExtensionDot(const PStr<N>& name, int* dot) {
    int d = 0;
    for (int i = name.Len; i >= 1; i--)
        if (name[i] == '.') {
            d = i;
            break;
        }
    if (dot) *dot = d;
    return d > 0 && name.Find('\\', d + 1) == 0;
}

// Components such as . and .. stay as typed; DOS resolves them when used.
static String Expand(const String& name) {
    String full;
    int c = name.Find(':');
    if (c) {
        if (c < name.Len && name[c + 1] == '\\') return name;
        String rest = name;
        rest.Delete(1, c);
        full = CurrentDirOf(name.Len ? DriveOfLetter(name[1]) : 0);
        AppendBackslash(full);
        full.Append(rest);
    } else if (name.Len && name[1] == '\\') {
        String dir = CurrentDirOf(0);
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

static void Normalize(String& name) {
    UpcaseString(name);
    int lead = 0;
    while (lead < name.Len && name[lead + 1] == BlankChar) lead++;
    name.Delete(1, lead);
    int blank = name.Find(BlankChar);
    if (blank) name.SetLength(blank - 1);
    int d = 0;
    if (ExtensionDot(name, &d)) {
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
    name = Expand(name);
}

static void AddExtension(const ExtStr& ext, String& name) {
    if (ExtensionDot(name, nullptr)) return;
    name.Append('.');
    name.Append(ext);
}

// The NameStr forms below cut what does not fit; the prompt refuses it instead.
void NormalizeFileName(NameStr& name) {
    String s;
    s.Set(name);
    Normalize(s);
    name.Set(s);
}

NameStr ExpandPath(const NameStr& name) {
    String s;
    s.Set(name);
    NameStr full;
    full.Set(Expand(s));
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
    return ExtensionDot(name, dot);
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
    String dir = CurrentDirOf(0);
    NameStr last;
    last.Clear();
    // A directory too deep to be named with a file offers nothing to edit.
    if (dir.Len <= int(sizeof last.Ch)) last.Set(dir);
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
