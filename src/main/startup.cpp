// main/startup.cpp: the program from start to end. Start-up brings every
// subsystem into its start state in a fixed order, takes Ctrl-Break checking
// away from DOS (given back by the exit chain at any end), creates the first
// window and turns the command line into keys of the open-file command.
#include <cstring>

#include "display/display.h"
#include "files/files.h"
#include "input/input.h"
#include "install/commands.h"
#include "main/main.h"
#include "navigation/navigation.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "platform/standard_input.h"
#include "search/search.h"
#include "text/text_store.h"
#include "ui/ui.h"

static constexpr uint8_t CarriageReturn = 0x0D;
static constexpr int MaxCommandLineFiles = 3;

// The whole program; ends through Halt(0) so that the exit chain runs. Standard
// input, when the entry point serves it, is the first file.
int PelixMain() {
    StartUp();
    if (CreateFirstWindow() && (!StandardInputServed() || OpenStandardInput())) {
        QueueCommandLine();
        MainLoop();
    }
    ShutDown();
    Halt(0);
}

// Start-up steps 1 to 11, each complete before the next.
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
// open: standard input), the open-file keys, the name and an Enter in front of
// the type-ahead ring. A wildcard in any of them cancels the names; with no
// parameters and no file open the open-file command gets an empty name.
// A name that would not fit into the queue whole is left out, with every name
// after it: a cut name would open the wrong file.
void QueueCommandLine() {
    PStr<4> seq = KeysForCommand(CmdOpenFile);
    String q;
    q.Clear();
    if (ArgCount == 0) {
        if (OpenFileCount == 0) {
            q.Set(seq);
            q.Append(CarriageReturn);
        }
    } else if (!seq.Empty()) {
        bool full = false;
        for (int i = 1; ArgCount > 0 && i <= MaxCommandLineFiles - OpenFileCount; i++) {
            const char* p = ParamStr(i);
            size_t len = std::strlen(p);
            if (HasWildcard(p)) {
                q.Clear();
                if (OpenFileCount == 0) {
                    q.Set(seq);
                    q.Append(CarriageReturn);
                }
                ArgCount = 1;
            } else if (!full && q.Len + seq.Len + len + 1 <= 255) {
                q.Append(seq);
                q.Append(p);
                q.Append(CarriageReturn);
            } else {
                full = true;
            }
            ArgCount--;
        }
    }
    ArgCount = 0;
    QueueKeys(q);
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
