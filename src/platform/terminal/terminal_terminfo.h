// platform/terminal/terminal_terminfo.h: what the terminal back-end takes from
// the terminfo entry of the terminal it runs on.
#pragma once
#include <string>

#include "platform/terminal/terminal_keys.h"

struct TerminalCaps {
    bool Known;                  // an entry was found for TERM
    int Colours;                 // "colors"; 0 when absent
    std::string EnterScreen;     // alternate screen on (smcup)
    std::string LeaveScreen;     // ... and off (rmcup)
    std::string KeypadOn;        // keys send their terminfo strings (smkx)
    std::string KeypadOff;       // rmkx
    std::string StyleBlock;      // blinking block cursor
    std::string StyleUnderline;  // blinking underline cursor
    std::string StyleReset;      // the terminal's own cursor style again
};

// Read the entry of term (nil or "": none) for the terminal on fd. Capabilities
// the entry lacks get the xterm forms; the key strings are added to keys.
void TerminfoLoad(const char* term, int fd, TerminalCaps& caps, KeyDecoderSetup& keys);
