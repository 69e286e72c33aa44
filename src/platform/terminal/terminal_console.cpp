// platform/terminal/terminal_console.cpp: the console services on a real
// terminal, the controlling terminal /dev/tty (standard input and output stay
// free for the program).
//
// The terminal runs in raw mode on its alternate screen. Bytes read from it
// collect in InBuf until they decode into key bytes, which wait in the ring
// Keys as in the BIOS keyboard buffer. The screen is presented from the
// displayed video segment through FrameUpdate, one write per update.
//
// Signals are only noted in their handlers (a flag and a byte on a pipe that
// every wait watches) and acted on at the next console call: a terminating
// signal ends the program through Halt, a resize or a continue repaints. A
// fatal signal cannot wait: its handler removes the temporaries of writes
// under way, writes a restore string prepared in advance, puts back the saved
// terminal settings and lets the signal go on.
// Whatever the program writes to stderr meanwhile goes to an unlinked
// temporary file and is copied to the real stderr once the terminal is back.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_screen.h"
#include "platform/terminal/terminal_terminfo.h"
#include "platform/video.h"
#include "platform/video_internal.h"

constexpr int LeastRows =
    VideoMinRows - 1;  // a terminal of 24 rows shows the message line on demand
constexpr uint64_t PresentIntervalNs = 16000000;  // at most ~60 updates a second while busy
constexpr uint64_t PollIntervalNs = 1000000;      // while busy, the terminal is read every 1 ms

static int Tty;                       // the terminal, -1 when not open
static volatile sig_atomic_t Active;  // raw mode and alternate screen are on
static volatile sig_atomic_t Ending;  // Halt is under way: no more waiting, no second Halt
static bool TtyGone;                  // end of file or an error on the terminal
static bool HupBlockedAtStart;        // the program was started with SIGHUP blocked
static termios SavedMode, RawMode;
static TerminalCaps Caps;
static KeyDecoderSetup Decoder;
static FrameSetup Setup;
static FrameState Frame;
static bool NoticeShown;        // the terminal is too small and says so
static int TermCols, TermRows;  // its size
static bool FixedScreen;        // the screen stays 80 x 25 whatever the terminal's size
static uint64_t LastPresentNs, LastPollNs;
static uint32_t PresentedChanges;  // VideoChangeCount at the last update
static int EscWaitMs;              // how long an ESC waits for the rest of its sequence
static uint8_t TextAttr;           // the console's text attribute

static uint8_t InBuf[512];  // bytes read, not yet decoded
static int InLen;
static bool Incomplete;  // InBuf starts with an unfinished sequence
static bool Utf8Typing;  // characters typed now come as their UTF-8 bytes
static uint64_t IncompleteSinceNs;
static uint8_t Keys[256];  // decoded key bytes
static int KeyHead, KeyCount;

static int SavedStderr = -1, CapturedStderr = -1;
static int SignalPipe[2] = {-1, -1};
static volatile sig_atomic_t TermSignal, ResizePending, ContinuePending;
static uint64_t TermSignalNs;                       // when TermSignal came
static char RestorePlain[256], RestoreStyled[256];  // prepared for signal handlers
static size_t RestorePlainLen, RestoreStyledLen;
static volatile sig_atomic_t StyleSent;  // a cursor style was sent: restore the terminal's

// Every signal whose default action ends the process is caught, so that none
// leaves the terminal raw. Those sent to end the program (or telling of a
// limit) end it through Halt; those that mean the program itself went wrong
// restore at once in the handler. The real-time signals join the first kind.
static const int TerminatingSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,  SIGUSR1,
                                         SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,  SIGVTALRM,
                                         SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
static const int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Faults that happen again when the handler returns, unlike a signal sent.
static bool Refaults(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}
static struct sigaction OldActions[NSIG];
static bool HandlersInstalled, AtExitRegistered;

static uint64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// ---- output -------------------------------------------------------------------------

// Async-signal-safe; gives up on an error (the terminal is gone).
static bool WriteFd(int fd, const char* p, size_t len) {
    while (len > 0) {
        ssize_t w = write(fd, p, len);
        if (w > 0) {
            p += w;
            len -= size_t(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            pollfd pf = {fd, POLLOUT, 0};
            if (poll(&pf, 1, 1000) <= 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

static void WriteTty(const std::string& s) {
    if (Tty < 0 || TtyGone || s.empty()) return;
    if (!WriteFd(Tty, s.data(), s.size())) TtyGone = true;
}

// ---- stderr -------------------------------------------------------------------------

static void CaptureStderr() {
    SavedStderr = CapturedStderr = -1;
    // A file in memory where the host has them (creating and removing one
    // on the disk cost the start a tenth of a millisecond), else a removed
    // temporary file.
    int fd = memfd_create("pelix-stderr", MFD_CLOEXEC);
    if (fd < 0) {
        const char* dir = std::getenv("TMPDIR");
        std::string path = std::string(dir && *dir ? dir : "/tmp") + "/pelix-stderr-XXXXXX";
        fd = mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) return;
        unlink(path.c_str());
    }
    int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
    std::fflush(stderr);
    if (saved < 0 || dup2(fd, 2) < 0) {
        if (saved >= 0) close(saved);
        close(fd);
        return;
    }
    SavedStderr = saved;
    CapturedStderr = fd;
}

// Put stderr back and copy to it what was written meanwhile. Async-signal-safe.
static void ReleaseStderr() {
    if (SavedStderr < 0) return;
    dup2(SavedStderr, 2);
    close(SavedStderr);
    SavedStderr = -1;
    char buf[4096];
    off_t at = 0;
    ssize_t r;
    while ((r = pread(CapturedStderr, buf, sizeof buf, at)) > 0) {
        if (!WriteFd(2, buf, size_t(r))) break;
        at += r;
    }
    close(CapturedStderr);
    CapturedStderr = -1;
}

// ---- the terminal's modes -----------------------------------------------------------

static void PrepareRestoreStrings() {
    std::string plain = "\x1b[0m\x1b[?25h" + Caps.KeypadOff + Caps.LeaveScreen;
    std::string styled = "\x1b[0m\x1b[?25h" + Caps.StyleReset + Caps.KeypadOff + Caps.LeaveScreen;
    RestorePlainLen = plain.copy(RestorePlain, sizeof RestorePlain - 1);
    RestoreStyledLen = styled.copy(RestoreStyled, sizeof RestoreStyled - 1);
}

// Terminal settings and screen back as they were found. Async-signal-safe.
static void RestoreTerminalNow() {
    if (StyleSent)
        WriteFd(Tty, RestoreStyled, RestoreStyledLen);
    else
        WriteFd(Tty, RestorePlain, RestorePlainLen);
    tcsetattr(Tty, TCSADRAIN, &SavedMode);
}

static void QuerySize() {
    winsize ws{};
    if (ioctl(Tty, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        TermCols = ws.ws_col;
        TermRows = ws.ws_row;
    } else {
        TermCols = VideoMinCols;
        TermRows = VideoMinRows;
    }
    // The screen is the terminal's size; one of 24 rows shows a screen of 25
    // with the message line on demand.
    int cols = FixedScreen ? VideoMinCols : TermCols;
    int rows = FixedScreen || TermRows < VideoMinRows ? VideoMinRows : TermRows;
    if (cols > VideoMaxCols) cols = VideoMaxCols;
    if (rows > VideoMaxRows) rows = VideoMaxRows;
    if (cols < VideoMinCols) cols = VideoCols;  // too small: the notice shows, the screen stays
    if (cols != VideoCols || rows != VideoRows) VideoSetSize(cols, rows);
}

void ConsoleFixScreenSize() {
    FixedScreen = true;
}

// Raw mode, alternate screen, keypad strings; everything is painted afresh.
static void SetUpTerminal() {
    tcsetattr(Tty, TCSANOW, &RawMode);
    WriteTty(Caps.EnterScreen + Caps.KeypadOn + "\x1b[0m\x1b[H\x1b[2J");
    FrameInvalidate(Frame);
    Frame.Style = -1;
    StyleSent = 0;
    NoticeShown = false;
    QuerySize();
}

// ---- signals ------------------------------------------------------------------------

static void Wake() {
    int saved = errno;
    if (SignalPipe[1] >= 0) {
        ssize_t ignored = write(SignalPipe[1], "s", 1);
        (void)ignored;
    }
    errno = saved;
}

static void OnTerminate(int sig) {
    uint64_t now = NowNs();  // clock_gettime is async-signal-safe
    if (TermSignal != 0) {
        // Another one while the first still waits to be seen. A hangup often
        // comes twice at once; but if the first has waited a second, the program
        // is stuck in some long work: end it now. Once the end is under way
        // (restoring a terminal that is going away can take a while on a busy
        // machine) only a much longer wait counts as stuck.
        uint64_t patience = Ending ? 5000000000u : 1000000000u;
        if (Active && now - TermSignalNs >= patience) {
            Active = 0;
            DosRemoveTemporaries();
            RestoreTerminalNow();
            ReleaseStderr();
            signal(sig, SIG_DFL);
            raise(sig);
        }
        return;
    }
    TermSignalNs = now;
    TermSignal = sig;
    Wake();
}

static void OnResize(int) {
    ResizePending = 1;
    Wake();
}

static void OnContinue(int) {
    ContinuePending = 1;
    Wake();
}

static void OnStop(int) {
    int saved = errno;
    if (Active) RestoreTerminalNow();
    raise(SIGSTOP);
    // Running again: SIGCONT has asked for the terminal to be set up.
    errno = saved;
}

static void OnFatal(int sig, siginfo_t* info, void*) {
    DosRemoveTemporaries();
    if (Active) {
        Active = 0;
        RestoreTerminalNow();
        ReleaseStderr();
    }
    // Hand the signal on to whoever had it before (the default: a core dump).
    sigaction(sig, &OldActions[sig], nullptr);
    // A fault raised by an instruction happens again on return; one that was
    // sent is sent again.
    bool fault = Refaults(sig) && info && info->si_code > 0;
    if (!fault) raise(sig);
}

static void Install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, &OldActions[sig]);
}

static void InstallHandlers() {
    for (int sig : TerminatingSignals) Install(sig, OnTerminate);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) Install(sig, OnTerminate);
    // A write past the file size limit fails with an error (reported as a
    // failed write) instead of ending the program.
    Install(SIGXFSZ, SIG_IGN);
    Install(SIGWINCH, OnResize);
    Install(SIGCONT, OnContinue);
    Install(SIGTSTP, OnStop);
    for (int sig : FatalSignals) {
        struct sigaction sa {};
        sa.sa_sigaction = OnFatal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_SIGINFO;
        sigaction(sig, &sa, &OldActions[sig]);
    }
    HandlersInstalled = true;
}

static void RemoveHandlers() {
    if (!HandlersInstalled) return;
    for (int sig : TerminatingSignals) sigaction(sig, &OldActions[sig], nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) sigaction(sig, &OldActions[sig], nullptr);
    for (int sig : FatalSignals) sigaction(sig, &OldActions[sig], nullptr);
    for (int sig : {SIGWINCH, SIGCONT, SIGTSTP, SIGXFSZ}) sigaction(sig, &OldActions[sig], nullptr);
    HandlersInstalled = false;
}

static void DrainSignalPipe() {
    char buf[64];
    while (read(SignalPipe[0], buf, sizeof buf) > 0) {
    }
}

static void HandleScreenSignals() {
    if (ContinuePending) {
        ContinuePending = 0;
        if (Active) SetUpTerminal();
    }
    if (ResizePending) {
        ResizePending = 0;
        QuerySize();
        FrameInvalidate(Frame);
        NoticeShown = false;
    }
}

// Acts on what happened since the last call: ends the program after a
// terminating signal or when the terminal is gone.
static void CheckEvents() {
    if (Ending) return;
    if (ContinuePending || ResizePending) HandleScreenSignals();
    if (TermSignal != 0) {
        Ending = true;
        Halt(128 + TermSignal);
    }
    if (TtyGone) {
        Ending = true;
        Halt(0);
    }
}

// ---- presenting ---------------------------------------------------------------------

// The notice of a terminal too small for the screen, each line centred and
// cut to the terminal's width.
static void ShowSmallNotice() {
    char size[64], need[64];
    std::snprintf(size, sizeof size, "This terminal is %d x %d.", TermCols, TermRows);
    std::snprintf(need, sizeof need, "PELIX needs %d x %d or more.", VideoCols, LeastRows);
    const char* lines[] = {size, need, "^K Q quits."};
    constexpr int count = int(sizeof lines / sizeof lines[0]);
    std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    int top = TermRows > count ? (TermRows - count) / 2 : 0;
    for (int i = 0; i < count && top + i < TermRows; i++) {
        int len = int(std::strlen(lines[i]));
        if (len > TermCols) len = TermCols;
        char move[32];
        std::snprintf(move, sizeof move, "\x1b[%d;%dH", top + i + 1, (TermCols - len) / 2 + 1);
        out += move;
        out.append(lines[i], size_t(len));
    }
    WriteTty(out);
    FrameInvalidate(Frame);
    NoticeShown = true;
}

static void Present() {
    if (!Active || TtyGone) return;
    LastPresentNs = NowNs();
    if (TermCols < VideoCols || TermRows < LeastRows) {
        if (!NoticeShown) ShowSmallNotice();
        return;
    }
    NoticeShown = false;
    PresentedChanges = VideoChangeCount;
    FrameInput in{};
    in.Cells = VideoDisplayedCells();
    in.Mono = BiosGetVideoMode() == 7;
    BiosGetCursorPosition(&in.CursorRow, &in.CursorCol);
    in.CursorShape = BiosGetCursorShape();
    in.Glyphs = VideoDisplayedGlyphs();
    in.Cols = VideoCols;
    in.ScreenRows = VideoRows;
    in.Rows = TermRows < VideoRows ? TermRows : VideoRows;
    std::string out;
    if (FrameUpdate(Frame, Setup, in, out)) StyleSent = 1;
    WriteTty(out);
}

// ---- input --------------------------------------------------------------------------

static void PushKey(uint8_t b) {
    Keys[(KeyHead + KeyCount) % sizeof Keys] = b;
    KeyCount++;
}

void ConsoleSetUtf8Typing(bool on) {
    Utf8Typing = on;
}

// Decode the bytes read so far into keys, as far as the key buffer has room.
static void DecodeInput(bool final) {
    Incomplete = false;
    Decoder.Utf8Chars = Decoder.Utf8 && Utf8Typing;
    while (InLen > 0 && KeyCount <= int(sizeof Keys) - 4) {
        uint8_t out[4];
        int outLen = 0;
        int used = KeyDecode(Decoder, InBuf, InLen, final, out, &outLen);
        if (used == 0) {
            Incomplete = true;
            return;
        }
        for (int i = 0; i < outLen; i++) PushKey(out[i]);
        std::memmove(InBuf, InBuf + used, size_t(InLen - used));
        InLen -= used;
        IncompleteSinceNs = NowNs();
    }
}

static bool IncompleteExpired(uint64_t now) {
    return Incomplete && now - IncompleteSinceNs >= uint64_t(EscWaitMs) * 1000000u;
}

// Wait up to ms (< 0: no limit) for the terminal or a signal, then read and
// decode what came. An unfinished sequence limits the wait to the rest of its time.
static void WaitForInput(int ms) {
    if (Tty < 0 || TtyGone) return;
    uint64_t now = NowNs();
    if (Incomplete) {
        if (IncompleteExpired(now)) {
            DecodeInput(true);
            return;
        }
        int left = int((IncompleteSinceNs + uint64_t(EscWaitMs) * 1000000u - now) / 1000000u) + 1;
        if (ms < 0 || ms > left) ms = left;
    }
    pollfd fds[2] = {{Tty, POLLIN, 0}, {SignalPipe[0], POLLIN, 0}};
    int r = poll(fds, 2, ms);
    if (r < 0) {
        if (errno != EINTR && errno != EAGAIN) TtyGone = true;
        return;
    }
    if (fds[1].revents & POLLIN) DrainSignalPipe();
    if (fds[0].revents & POLLNVAL) {
        TtyGone = true;
    } else if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        if (InLen < int(sizeof InBuf)) {
            bool wasIncomplete = Incomplete;
            ssize_t got = read(Tty, InBuf + InLen, sizeof InBuf - size_t(InLen));
            if (got > 0) {
                if (!wasIncomplete && InLen == 0) IncompleteSinceNs = NowNs();
                InLen += int(got);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                TtyGone = true;
            }
        }
    }
    DecodeInput(false);
    if (IncompleteExpired(NowNs())) DecodeInput(true);
}

// ---- the console services -----------------------------------------------------------

static void AtExit() {
    ConsoleShutdown();
}

void ConsoleInit() {
    if (Active) ConsoleShutdown();
    sigset_t mask;
    HupBlockedAtStart = sigprocmask(SIG_BLOCK, nullptr, &mask) == 0 && sigismember(&mask, SIGHUP);
    std::setlocale(LC_CTYPE, "");
    bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    Tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (Tty < 0 || tcgetattr(Tty, &SavedMode) != 0) {
        std::fprintf(stderr, "pelix: no terminal to run on (/dev/tty: %s)\n", std::strerror(errno));
        std::exit(1);
    }
    const char* term = std::getenv("TERM");
    Decoder = KeyDecoderSetup{};
    Decoder.Utf8 = utf8;
    TerminfoLoad(term, Tty, Caps, Decoder);
    bool dumb = !term || !*term || std::strcmp(term, "dumb") == 0;
    int colours = dumb ? 0 : Caps.Colours;
    Setup = FrameSetup{};
    Setup.Utf8 = utf8;
    Setup.Colours = colours >= 16  ? TerminalColours::Sixteen
                    : colours >= 8 ? TerminalColours::Eight
                                   : TerminalColours::None;
    Setup.StyleBlock = Caps.StyleBlock;
    Setup.StyleUnderline = Caps.StyleUnderline;
    EscWaitMs = std::getenv("SSH_CONNECTION") ? 100 : 30;

    // The machine as the program finds it: a colour adapter with EGA when the
    // terminal has colours, else a monochrome one.
    VideoReset(Setup.Colours == TerminalColours::None ? 7 : 3);
    uint8_t mode = BiosGetVideoMode();
    if (mode != 7 && mode > 3) BiosSetVideoMode(3);
    uint16_t row, col;
    BiosGetCursorPosition(&row, &col);
    TextAttr = VideoDisplayedCells()[(row * VideoCols + col) * 2 + 1] & 0x7F;

    Ending = TtyGone = false;
    InLen = KeyHead = KeyCount = 0;
    Incomplete = false;
    Utf8Typing = false;
    IncompleteSinceNs = LastPresentNs = LastPollNs = 0;
    PresentedChanges = VideoChangeCount - 1;
    TermSignal = 0;
    ResizePending = 0;
    ContinuePending = 0;
    FrameInvalidate(Frame);
    Frame.Style = -1;
    StyleSent = 0;

    RawMode = SavedMode;
    RawMode.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    RawMode.c_oflag &= ~tcflag_t(OPOST);
    RawMode.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    RawMode.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    RawMode.c_cflag |= CS8;
    RawMode.c_cc[VMIN] = 1;
    RawMode.c_cc[VTIME] = 0;

    if (SignalPipe[0] < 0 && pipe2(SignalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
        SignalPipe[0] = SignalPipe[1] = -1;
    PrepareRestoreStrings();
    CaptureStderr();
    InstallHandlers();
    if (!AtExitRegistered) AtExitRegistered = std::atexit(AtExit) == 0;
    Active = 1;
    SetUpTerminal();
    // The first frame waits for the program's first wait, or for
    // PresentIntervalNs of work: a screen drawn at once is then sent once,
    // not first blank, then half built. (The terminal was cleared above.)
    LastPresentNs = NowNs();
}

bool ConsoleKeyPressed() {
    if (!Active) return false;
    CheckEvents();
    if (Ending) return false;
    if (KeyCount > 0) return true;
    uint64_t now = NowNs();
    if (VideoChangeCount != PresentedChanges && now - LastPresentNs >= PresentIntervalNs) Present();
    // Looking at the terminal costs a system call: while the program is busy
    // and asks often, once a millisecond is enough.
    if (now - LastPollNs >= PollIntervalNs || Incomplete) {
        LastPollNs = now;
        WaitForInput(0);
        CheckEvents();
    }
    return KeyCount > 0 && !Ending;
}

uint8_t ConsoleReadKey() {
    for (;;) {
        if (!Active) return 0x1B;
        CheckEvents();
        // Once the program is ending nothing more comes: answer Esc, which ends
        // every prompt, rather than wait for ever.
        if (Ending) return 0x1B;
        if (KeyCount > 0) {
            uint8_t b = Keys[KeyHead];
            KeyHead = (KeyHead + 1) % int(sizeof Keys);
            KeyCount--;
            return b;
        }
        ConsoleIdle(-1);
    }
}

void ConsoleIdle(int maxMs) {
    if (!Active) return;
    CheckEvents();
    if (Ending) return;
    Present();
    if (KeyCount > 0) return;
    WaitForInput(maxMs);
    LastPollNs = NowNs();
    CheckEvents();
}

void ConsolePresent() {
    Present();
}

void ConsoleDelay(int ms) {
    Present();
    uint64_t end = NowNs() + uint64_t(ms > 0 ? ms : 0) * 1000000u;
    for (uint64_t now = NowNs(); now < end; now = NowNs()) {
        if (!Active) {
            timespec ts = {0, long(end - now)};
            nanosleep(&ts, nullptr);
            return;
        }
        pollfd pf = {SignalPipe[0], POLLIN, 0};
        int left = int((end - now + 999999u) / 1000000u);
        if (poll(&pf, 1, left) > 0) {
            DrainSignalPipe();
            CheckEvents();
            if (Ending) return;
            Present();
        }
    }
}

void ConsoleClearScreen() {
    uint8_t* cells = VideoMemory(VideoDisplayedSegment());
    for (int i = 0; i < VideoBytes(); i += 2) {
        cells[i] = ' ';
        cells[i + 1] = TextAttr;
    }
    std::memset(VideoGlyphs(VideoDisplayedSegment()), 0,
                sizeof(VideoGlyph) * size_t(VideoCols * VideoRows));
    BiosSetCursorPosition(0, 0);
    Present();
}

void ConsoleGotoXY(int col, int row) {
    if (col < 1 || col > VideoCols || row < 1 || row > VideoRows) return;
    BiosSetCursorPosition(uint16_t(row - 1), uint16_t(col - 1));
}

// Nothing to turn off: the terminal is read raw (no signal keys), so Ctrl-C
// comes as a key and the console has no break check of its own.
void ConsoleSetBreakCheck(bool) {}

// A hangup that comes again once the end is decided (it often comes twice),
// or any other ending signal, must not turn the exit code into death by
// signal once the handlers are gone. Blocked, it is dropped with the process.
static void BlockEndingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : TerminatingSignals) sigaddset(&ending, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) sigaddset(&ending, sig);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
}

void ConsoleShutdown() {
    if (Active) {
        Active = 0;
        RestoreTerminalNow();
        // Ending through a signal or a terminal that went away: the exit
        // follows, and the handlers go now.
        if (Ending) BlockEndingSignals();
        RemoveHandlers();
    }
    if (Tty >= 0) {
        close(Tty);
        Tty = -1;
    }
    std::fflush(stderr);
    ReleaseStderr();
}

uint64_t ConsoleMillis() {
    return NowNs() / 1000000u;
}

void BackendExit(int code) {
    BlockEndingSignals();
    // A terminal that hangs up reads as ended a moment before the kernel sends
    // its SIGHUP: when the hangup is there by now, the program ends by it.
    sigset_t pending;
    if (code == 0 && TtyGone && !HupBlockedAtStart && sigpending(&pending) == 0 &&
        sigismember(&pending, SIGHUP))
        code = 128 + SIGHUP;
    DosRemoveTemporaries();
    ConsoleShutdown();
    std::fflush(stdout);
    std::exit(code);
}
