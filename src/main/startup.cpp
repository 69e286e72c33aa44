// main/startup.cpp: the program from start to end. Start-up brings every
// subsystem into its start state in a fixed order, takes Ctrl-Break checking
// away from DOS (given back by the exit chain at any end), creates the first
// window and turns the command line into open-file commands, each name
// handed to its prompt as text.
#include <cstring>

#include "display/display.h"
#include "files/files.h"
#include "input/input.h"
#include "install/commands.h"
#include "install/install.h"
#include "main/main.h"
#include "navigation/navigation.h"
#include "platform/console.h"
#include "platform/control_chars.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "platform/standard_input.h"
#include "search/search.h"
#include "text/text_store.h"
#include "ui/ui.h"

static constexpr int MaxCommandLineFiles = 3;
static constexpr int MaxOpenFiles = 6;

// The whole program; ends through Halt(0) so that the exit chain runs. Standard
// input, when the entry point serves it, is the first file.
int PelixMain() {
    StartUp();
    ReadInBackground = true;  // the main loop goes on with a long read
    if (CreateFirstWindow() && (!StandardInputServed() || OpenStandardInput())) {
        QueueCommandLine();
        MainLoop();
    }
    ShutDown();
    Halt(0);
}

// The start-up, in this order, each step complete before the next.
void StartUp() {
    ConsoleInit();
    SavedExitChain = ExitProc;
    ExitProc = RestoreBreakState;
    BreakStateAtStart = DosGetBreakState();
    DosSetBreakState(0);
    SetDefaults();
    ScreenInit();
    KeyTableInit();
    FilesInit();
    ConsoleSetBreakCheck(false);
    KeyboardInit();
    UiInit();
    SearchInit();
    // More than 255 parameters still means "some": the count is a byte.
    int params = ParamCount();
    ArgCount = uint8_t(params > 255 ? 255 : params);
    NextFileParam = params + 1;
    AnnounceWaiting = false;
    DropHandedNames();
    ReadingInit();
}

// The shared state to its start values: the command flags, the text store
// with the seven window records (run-time error 203 when the heap cannot supply
// them), and the view's scroll step. The other subsystems start at their own
// steps.
void SetDefaults() {
    CommandStateInit();
    TextStoreInit();
    NavigationInit();
}

// The "NONAME" window over the whole window area. False when it could not be
// created (error 35 has been shown): the program then ends.
bool CreateFirstWindow() {
    ClearMessageLine();
    WindowPtr w = CreateWindow(FirstWindowRow, WindowAreaRows, 1, 1, Str<64>("NONAME"));
    if (!w) {
        CurrentWindow = FirstWindow = WindowPtr();
        ExitRequested = true;
        return false;
    }
    CurrentWindow = w;
    FirstWindow = w;
    w->Next = w;
    w->Prev = w;
    PreviousPos.Line = w->TopLine;
    PreviousPos.Col = 1;
    return true;
}

static bool HasWildcard(const char* p) {
    return std::strchr(p, '?') != nullptr || std::strchr(p, '*') != nullptr;
}

// Puts, for each of the first three parameters (fewer by the files already
// open: standard input), the open-file keys and an Enter in front of the
// type-ahead ring, and hands the name to the prompt those keys open: a name
// is the prompt's text, never keys, so no byte of it can act as a key. A
// wildcard in any of them cancels the names; with no parameters and no file
// open the open-file command gets an empty name. Those after the first three
// wait for ^O N; the count is shown once the queued keys are used up.
void QueueCommandLine() {
    PStr<4> seq = KeysForCommand(CmdOpenFile);
    String q;
    q.Clear();
    DropHandedNames();
    NextFileParam = ParamCount() + 1;
    int queued = 0;  // names queued
    if (ArgCount == 0) {
        if (OpenFileCount == 0) {
            q.Set(seq);
            q.Append(CR);
        }
    } else if (!seq.Empty()) {
        bool wildcard = false;
        int i = 1;
        for (; ArgCount > 0 && i <= MaxCommandLineFiles - OpenFileCount; i++) {
            if (HasWildcard(ParamStr(i))) {
                q.Clear();
                if (OpenFileCount == 0) {
                    q.Set(seq);
                    q.Append(CR);
                }
                ArgCount = 1;
                wildcard = true;
                queued = 0;
            } else if (!wildcard) {
                q.Append(seq);
                q.Append(CR);
                queued++;
            }
            ArgCount--;
        }
        if (!wildcard) NextFileParam = i;
    }
    // The prompt of name k opens with its Enter and the keys of the names
    // after it still queued.
    for (int k = 1; k <= queued; k++)
        HandNameToPrompt(ParamStr(k), 1 + (queued - k) * (seq.Len + 1));
    ArgCount = 0;
    AnnounceWaiting = FilesWaiting() > 0;
    QueueKeys(q);
}

int FilesWaiting() {
    int n = ParamCount() - NextFileParam + 1;
    return n > 0 ? n : 0;
}

// " 43 more files wait for ^O N": the keys of the next-file command's first
// binding, none when the table binds nothing to it.
void ShowFilesWaiting() {
    AnnounceWaiting = false;
    int n = FilesWaiting();
    if (n == 0) return;
    char digits[12];
    int len = IntToDecimal(n, digits);
    String s;
    s.Set(" ");
    s.Append(reinterpret_cast<const uint8_t*>(digits), len);
    s.Append(MessageText(n == 1 ? MsgFileWaits : MsgFilesWait));
    PStr<4> keys = KeysForCommand(CmdNextFile);
    s.Append(FormatKeySequence(keys.Ch, keys.Len));
    ShowMessage(s);
}

// The window's text becomes the file of that name; its old text is freed once
// the new one is in (unless another window shows it), so that a failure
// leaves the window as it was.
static void OpenInPlace(const NameStr& name) {
    WindowPtr w = CurrentWindow;
    WindowRec old = *w;
    if (!StartEmptyText(w)) return;
    w->LeftCol = 1;
    OpenFile(name);
    WindowRec now = *w;
    WindowRec& gone = CommandFailed ? now : old;
    w->TopLine = gone.TopLine;
    w->CurLine = gone.CurLine;
    w->TextId = gone.TextId;
    if (!TextShared(w)) FreeText(w);
    if (CommandFailed) {
        *w = old;
        return;
    }
    w->TopLine = now.TopLine;
    w->CurLine = now.CurLine;
    w->TextId = now.TextId;
}

// The next name waiting, as the open prompt would take it, in a window divided
// off while six files are not open and a window can be divided, else in place
// of the current window's text. Nothing when no name waits.
void OpenNextFileCommand() {
    if (FilesWaiting() == 0) return;
    String typed;
    typed.Set(ParamStr(NextFileParam++));
    NameStr name;
    if (TakeFileName(typed, DefaultExt(), true, name)) {
        WindowPtr big = WindowByNumber(ChooseWindowToSplit());
        if (OpenFileCount == 0) {
            OpenFile(name);
            if (!CommandFailed) OpenFileCount++;
        } else if (OpenFileCount < MaxOpenFiles && big->BottomRow - big->TopRow + 1 >= 6) {
            uint8_t k = DivideForNewWindow();
            if (k == 0) return;
            OpenFile(name);
            if (!CommandFailed)
                OpenFileCount++;
            else
                UndoDivide(k);
        } else {
            OpenInPlace(name);
        }
    }
    AnnounceWaiting = FilesWaiting() > 0;
}

// On the exit chain: the rest of the chain runs after it, and DOS gets back the
// Ctrl-Break checking it had at start-up.
void RestoreBreakState() {
    ExitProc = SavedExitChain;
    DosSetBreakState(BreakStateAtStart);
}

void ShutDown() {
    ConsoleClearScreen();
}
