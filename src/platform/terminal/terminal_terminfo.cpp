// platform/terminal/terminal_terminfo.cpp: the terminfo entry, read once at
// start-up. Only the low-level terminfo calls are used: the back-end writes to
// the terminal itself.
#include "platform/terminal/terminal_terminfo.h"

#include <curses.h>
#include <term.h>

#include "platform/pc_keys.h"

namespace {

const char* String(const char* name) {
    char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

// The string without its "$<n>" padding delays (the back-end writes strings
// itself instead of through tputs).
std::string WithoutPadding(const char* s) {
    std::string out;
    for (const char* p = s; *p; p++) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = p + 2;
            while (*end && *end != '>') end++;
            if (*end == '>') {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

std::string StringOr(const char* name, const char* fallback) {
    const char* s = String(name);
    return s && *s ? WithoutPadding(s) : fallback;
}

struct KeyCap {
    const char* Name;
    uint8_t Scan;
};

const KeyCap KeyCaps[] = {
    {"kcuu1", ScanUp},       {"kcud1", ScanDown},     {"kcub1", ScanLeft},
    {"kcuf1", ScanRight},    {"khome", ScanHome},     {"kend", ScanEnd},
    {"kpp", ScanPgUp},       {"knp", ScanPgDn},       {"kich1", ScanIns},
    {"kdch1", ScanDel},      {"kLFT5", ScanCtrlLeft}, {"kRIT5", ScanCtrlRight},
    {"kHOM5", ScanCtrlHome}, {"kEND5", ScanCtrlEnd},  {"kPRV5", ScanCtrlPgUp},
    {"kNXT5", ScanCtrlPgDn},
};

// Function keys: kf1-kf10, and in the xterm numbering kf13-kf22 with Shift,
// kf25-kf34 with Ctrl, kf49-kf58 with Alt.
struct FunctionCaps {
    int FirstCap;  // n of the kfn that is F1 of the block
    uint8_t FirstScan;
};
const FunctionCaps FunctionKeyCaps[] = {
    {1, ScanF(1)}, {13, ScanShiftF(1)}, {25, ScanCtrlF(1)}, {49, ScanAltF(1)}};

}  // namespace

void TerminfoLoad(const char* term, int fd, TerminalCaps& caps, KeyDecoderSetup& keys) {
    caps = TerminalCaps{};
    int err = 0;
    caps.Known = term && *term && setupterm(term, fd, &err) == OK;
    if (caps.Known) {
        int colours = tigetnum("colors");
        caps.Colours = colours > 0 ? colours : 0;
        for (const KeyCap& k : KeyCaps) KeyDecoderAdd(keys, String(k.Name), k.Scan);
        for (const FunctionCaps& f : FunctionKeyCaps) {
            for (int n = 0; n < FunctionKeyCount; n++) {
                char name[8];
                snprintf(name, sizeof name, "kf%d", f.FirstCap + n);
                KeyDecoderAdd(keys, String(name), uint8_t(f.FirstScan + n));
            }
        }
    }
    caps.EnterScreen = caps.Known ? StringOr("smcup", "\x1b[?1049h") : "\x1b[?1049h";
    caps.LeaveScreen = caps.Known ? StringOr("rmcup", "\x1b[?1049l") : "\x1b[?1049l";
    caps.KeypadOn = caps.Known ? StringOr("smkx", "") : "";
    caps.KeypadOff = caps.Known ? StringOr("rmkx", "") : "";
    const char* ss = caps.Known ? String("Ss") : nullptr;
    // tiparm answers in a buffer of its own that the next call overwrites.
    const char* block = ss ? tiparm(ss, 1) : nullptr;
    if (block) caps.StyleBlock = WithoutPadding(block);
    const char* underline = block ? tiparm(ss, 3) : nullptr;
    if (underline) caps.StyleUnderline = WithoutPadding(underline);
    if (caps.StyleBlock.empty() || caps.StyleUnderline.empty()) {
        caps.StyleBlock = "\x1b[1 q";
        caps.StyleUnderline = "\x1b[3 q";
    }
    caps.StyleReset = caps.Known ? StringOr("Se", "\x1b[0 q") : "\x1b[0 q";
}
