// platform/runtime.cpp: the language run time: parameters, the exit chain,
// decimal conversion and block file I/O with a pending I/O result.
//
// The I/O result works as a sticky error: the first failing operation stores
// its code, every further operation does nothing until IoResult has read and
// cleared it.
#include "platform/runtime.h"

#include <cpuid.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/heap.h"

ExitProcType ExitProc;
uint8_t FileMode;

static std::vector<std::string> Params;
static uint16_t InOutRes;
bool OptionDos;
bool OptionCp437;

constexpr uint16_t IoReadError = 100;
constexpr uint16_t IoWriteError = 101;
constexpr uint16_t IoNotOpen = 103;

// ---- parameters -------------------------------------------------------------------

bool RuntimeSetParams(int count, const char* const* hostArgs, std::string* refusal) {
    Params.clear();
    bool dashesSeen = false;
    for (int i = 0; i < count; i++) {
        const char* a = hostArgs[i] ? hostArgs[i] : "";
        if (!dashesSeen && std::strcmp(a, "--") == 0) {
            dashesSeen = true;
            continue;
        }
        HostPathProblem problem = HostPathProblem::None;
        std::string dos = *a ? DosNameOfHostPath(a, &problem) : std::string();
        const char* why = nullptr;
        if (problem == HostPathProblem::TooLong)
            why = "its DOS name would be longer than 64 characters";
        else if (problem == HostPathProblem::NamesAnother)
            why = "no such file, and its DOS name would name another one";
        else if (problem == HostPathProblem::NoDosName)
            why = "no such file, and a DOS name cannot hold its backslash";
        if (why) {
            if (refusal) *refusal = std::string(a) + ": " + why;
            Params.clear();
            return false;
        }
        // A path the drives cannot express is passed on as typed, so that the
        // viewer reports it as a name it cannot open rather than losing it.
        Params.push_back(dos.empty() ? std::string(a) : dos);
    }
    return true;
}

int ParamCount() {
    return int(Params.size());
}

const char* ParamStr(int i) {
    if (i < 1 || i > int(Params.size())) return "";
    return Params[size_t(i - 1)].c_str();
}

// ---- the exit chain ---------------------------------------------------------------

static void RunExitChain() {
    // Each procedure puts back the one it displaced; clearing ExitProc before
    // the call means one that forgets cannot make the chain run forever.
    while (ExitProc) {
        ExitProcType p = ExitProc;
        ExitProc = nullptr;
        p();
    }
}

void Halt(int code) {
    RunExitChain();
    ConsoleShutdown();
    BackendExit(code);
}

void RunError(int code) {
    std::fprintf(stderr, "Runtime error %d\n", code);
    std::fflush(stderr);
    Halt(code);
}

// ---- decimal conversion -----------------------------------------------------------

int IntToDecimal(int64_t v, char* out) {
    char digits[20];
    int n = 0;
    uint64_t u = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    do {
        digits[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    int len = 0;
    if (v < 0) out[len++] = '-';
    while (n) out[len++] = digits[--n];
    return len;
}

static int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool ValInteger(const uint8_t* s, int len, int32_t* out) {
    *out = 0;
    int i = 0;
    while (i < len && s[i] == ' ') i++;
    bool negative = false;
    if (i < len && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint64_t v = 0;
    if (i < len && s[i] == '$') {
        i++;
        if (i == len) return false;
        for (; i < len; i++) {
            int d = HexDigit(s[i]);
            if (d < 0) return false;
            v = v * 16 + uint64_t(d);
            if (v > 0xFFFFFFFFu) return false;
        }
    } else {
        if (i == len) return false;
        for (; i < len; i++) {
            if (s[i] < '0' || s[i] > '9') return false;
            v = v * 10 + uint64_t(s[i] - '0');
            if (v > 2147483647u) return false;
        }
    }
    // Hex values are 32-bit patterns: $FFFFFFFF is -1, and a sign negates the pattern.
    uint32_t u = uint32_t(v);
    if (negative) u = 0u - u;
    *out = int32_t(u);
    return true;
}

// ---- block file I/O ---------------------------------------------------------------

static bool Pending() {
    return InOutRes != 0;
}

void Assign(FileRec& f, const uint8_t* name, int len) {
    f.Handle = -1;
    // A name that does not fit is kept empty so that opening it fails rather
    // than reaching a file with a cut name.
    if (len < 0 || len >= int(sizeof f.Name)) len = 0;
    if (len > 0) std::memcpy(f.Name, name, size_t(len));
    f.Name[len] = '\0';
}

static void OpenWith(FileRec& f, bool create, uint8_t mode) {
    if (Pending()) return;
    if (f.Handle >= 0) {
        DosClose(uint16_t(f.Handle));
        f.Handle = -1;
    }
    uint16_t h = 0;
    uint8_t err = create ? DosCreate(f.Name, &h) : DosOpen(f.Name, mode, &h);
    if (err)
        InOutRes = err;
    else
        f.Handle = h;
}

void Reset(FileRec& f) {
    OpenWith(f, false, FileMode);
}
void ResetWithMode(FileRec& f, uint8_t mode) {
    OpenWith(f, false, mode);
}
// A created file is open for reading and writing.
void Rewrite(FileRec& f) {
    OpenWith(f, true, DosReadWrite);
}

void BlockRead(FileRec& f, void* buf, uint16_t count, uint16_t* got) {
    uint16_t n = 0;
    if (!Pending()) {
        if (f.Handle < 0) {
            InOutRes = IoNotOpen;
        } else {
            uint8_t err = DosRead(uint16_t(f.Handle), buf, count, &n);
            if (err) {
                InOutRes = err == DosReadFault ? IoReadError : err;
                n = 0;
            }
        }
    }
    if (got) *got = n;
}

// A short write is no error here: the caller compares the count.
void BlockWrite(FileRec& f, const void* buf, uint16_t count, uint16_t* written) {
    uint16_t n = 0;
    if (!Pending()) {
        if (f.Handle < 0) {
            InOutRes = IoNotOpen;
        } else {
            uint8_t err = DosWrite(uint16_t(f.Handle), buf, count, &n);
            if (err) {
                InOutRes = err == DosWriteFault ? IoWriteError : err;
                n = 0;
            }
        }
    }
    if (written) *written = n;
}

void Close(FileRec& f) {
    if (Pending()) return;
    if (f.Handle < 0) {
        InOutRes = IoNotOpen;
        return;
    }
    uint8_t err = DosClose(uint16_t(f.Handle));
    f.Handle = -1;
    if (err) InOutRes = err;
}

// Whatever result is pending: giving up must not leave the handle open.
void CloseDiscarding(FileRec& f) {
    if (f.Handle < 0) return;
    uint8_t err = DosCloseDiscarding(uint16_t(f.Handle));
    f.Handle = -1;
    if (err && !Pending()) InOutRes = err;
}

void BackupFile(FileRec& f, const uint8_t* newName, int len) {
    if (Pending()) return;
    FileRec to;
    Assign(to, newName, len);
    uint8_t err = DosBackup(f.Name, to.Name);
    if (err) InOutRes = err;
}

uint16_t IoResult() {
    uint16_t r = InOutRes;
    InOutRes = 0;
    return r;
}

// ---- start ------------------------------------------------------------------------

void RuntimeReset() {
    ExitProc = nullptr;
    InOutRes = 0;
    FileMode = 2;
    Params.clear();
    OptionDos = false;
    OptionCp437 = false;
}

void RuntimeStart(int argc, char** argv) {
    RuntimeReset();
    // Under a memory limit (ulimit -v) the heap is smaller: a text that does
    // not fit then meets the room test as on any small heap.
    if (!HeapInitWithin(DefaultHeapBytes, MinHeapBytes)) {
        std::fprintf(stderr,
                     "pelix: cannot reserve even %u MiB of address space for the text heap (a "
                     "memory limit, ulimit -v, may be too low)\n",
                     unsigned(MinHeapBytes >> 20));
        std::exit(1);
    }
    std::string cwd;
    if (char* c = getcwd(nullptr, 0)) {
        cwd = c;
        std::free(c);
    } else {
        cwd = "/";
    }
    DosInit(cwd.c_str(), "/");
    std::string refusal;
    if (!RuntimeSetParams(argc > 1 ? argc - 1 : 0, argv + 1, &refusal)) {
        // Cut or taken for another, the name would open some other file.
        std::fprintf(stderr, "pelix: %s\n", refusal.c_str());
        std::exit(1);
    }
}

bool CpuHasAvx2() {
    static const bool have = [] {
        unsigned a, b, c, d;
        if (__get_cpuid_max(0, nullptr) < 7 || !__get_cpuid(1, &a, &b, &c, &d)) return false;
        constexpr unsigned OsXsave = 1u << 27, Avx = 1u << 28;
        if ((c & (OsXsave | Avx)) != (OsXsave | Avx)) return false;
        unsigned lo, hi;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        if ((lo & 6) != 6) return false;  // the XMM and YMM state saved by the system
        __cpuid_count(7, 0, a, b, c, d);
        constexpr unsigned Bmi1 = 1u << 3, Avx2 = 1u << 5;
        return (b & (Bmi1 | Avx2)) == (Bmi1 | Avx2);
    }();
    return have;
}
