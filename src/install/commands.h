// install/commands.h: the command codes, the byte that ends each entry of the
// key table. The dispatcher runs them, the key table finds the abort key and
// the start-up the open command through them, and the installer names them.
//
// Only the codes with a handler, and the abort code, have a name; every other
// code from 0 to 255 is accepted and does nothing but the bookkeeping. This
// header includes only standard headers, so that the installer can use it.
#pragma once
#include <cstdint>

// ---- motion by character, word, line, screen and page ---------------------------
constexpr uint8_t CmdCharLeft = 0;
constexpr uint8_t CmdCharRight = 1;
constexpr uint8_t CmdWordLeft = 2;
constexpr uint8_t CmdWordRight = 3;
constexpr uint8_t CmdLineUp = 4;
constexpr uint8_t CmdLineDown = 5;
constexpr uint8_t CmdScrollUp = 6;
constexpr uint8_t CmdScrollDown = 7;
constexpr uint8_t CmdPageDown = 8;
constexpr uint8_t CmdPageUp = 9;

// ---- the ends of the text, line and window; going to a line or column -----------
constexpr uint8_t CmdTextStart = 10;
constexpr uint8_t CmdTextEnd = 11;
constexpr uint8_t CmdLineStart = 12;
constexpr uint8_t CmdLineEnd = 13;
constexpr uint8_t CmdWindowTop = 14;
constexpr uint8_t CmdWindowBottom = 15;
constexpr uint8_t CmdGoToLine = 18;
constexpr uint8_t CmdGoToColumn = 19;
constexpr uint8_t CmdGoToPreviousPos = 21;

// ---- find, close, write, open ---------------------------------------------------
constexpr uint8_t CmdFind = 34;
constexpr uint8_t CmdFindNext = 37;
constexpr uint8_t CmdCloseWindow = 41;
constexpr uint8_t CmdWriteBlock = 44;
constexpr uint8_t CmdOpenFile = 46;
constexpr uint8_t CmdNextFile = 49;  // the next file named on the command line

// ---- the block and the markers --------------------------------------------------
constexpr uint8_t CmdMarkBlockBegin = 52;
constexpr uint8_t CmdMarkBlockEnd = 53;
constexpr uint8_t CmdGoToBlockBegin = 54;
constexpr uint8_t CmdGoToBlockEnd = 55;
constexpr uint8_t CmdToggleBlockDisplay = 59;
constexpr uint8_t CmdMarkWord = 60;
constexpr uint8_t CmdToggleMarkerDisplay = 61;
constexpr uint8_t CmdSetMarker0 = 62;  // set marker n: CmdSetMarker0 + n, n 0 to 9
constexpr uint8_t CmdSetMarker9 = 71;
constexpr uint8_t CmdGoToMarker0 = 72;  // go to marker n: CmdGoToMarker0 + n, n 0 to 9
constexpr uint8_t CmdGoToMarker9 = 81;

// ---- information ----------------------------------------------------------------
constexpr uint8_t CmdShowVersion = 104;
constexpr uint8_t CmdShowFreeMemory = 105;

// ---- directory, default extension, write the text, previous window --------------
constexpr uint8_t CmdChangeDir = 127;
constexpr uint8_t CmdDefaultExt = 135;
constexpr uint8_t CmdWriteTextAs = 151;
constexpr uint8_t CmdPreviousWindow = 153;

// ---- additions: codes that the key sequences of input/key_table.cpp's additions give
constexpr uint8_t CmdHelp = 200;    // the help in a window of its own
constexpr uint8_t CmdFollow = 201;  // the window follows the end of its text

// The first key of this code's first binding is the abort key; as a command it
// does nothing.
constexpr uint8_t CmdAbort = 192;

// ---- the dispatcher's groups: first and last code of each -----------------------
constexpr uint8_t CmdGroupMotionFirst = 0, CmdGroupMotionLast = 9;
constexpr uint8_t CmdGroupEndsFirst = 10, CmdGroupEndsLast = 21;
constexpr uint8_t CmdGroupFindFirst = 34, CmdGroupFindLast = 45;
constexpr uint8_t CmdGroupOpenFirst = 46, CmdGroupOpenLast = 49;
constexpr uint8_t CmdGroupBlockFirst = 52, CmdGroupBlockLast = 81;
constexpr uint8_t CmdGroupInfoFirst = 104, CmdGroupInfoLast = 107;
constexpr uint8_t CmdGroupFilesFirst = 127, CmdGroupFilesLast = 153;

// ---- names ----------------------------------------------------------------------
// The names pelix-setup reads and shows for the codes; a marker's code is named
// from its number there (set-marker-0, go-to-marker-9).
struct CommandNameEntry {
    uint8_t Code;
    const char* Name;
};
inline constexpr CommandNameEntry CommandNames[] = {
    {CmdCharLeft, "char-left"},
    {CmdCharRight, "char-right"},
    {CmdWordLeft, "word-left"},
    {CmdWordRight, "word-right"},
    {CmdLineUp, "line-up"},
    {CmdLineDown, "line-down"},
    {CmdScrollUp, "scroll-up"},
    {CmdScrollDown, "scroll-down"},
    {CmdPageDown, "page-down"},
    {CmdPageUp, "page-up"},
    {CmdTextStart, "text-start"},
    {CmdTextEnd, "text-end"},
    {CmdLineStart, "line-start"},
    {CmdLineEnd, "line-end"},
    {CmdWindowTop, "window-top"},
    {CmdWindowBottom, "window-bottom"},
    {CmdGoToLine, "go-to-line"},
    {CmdGoToColumn, "go-to-column"},
    {CmdGoToPreviousPos, "previous-position"},
    {CmdFind, "find"},
    {CmdFindNext, "find-next"},
    {CmdCloseWindow, "close-window"},
    {CmdWriteBlock, "write-block"},
    {CmdOpenFile, "open-file"},
    {CmdNextFile, "next-file"},
    {CmdMarkBlockBegin, "mark-block-begin"},
    {CmdMarkBlockEnd, "mark-block-end"},
    {CmdGoToBlockBegin, "go-to-block-begin"},
    {CmdGoToBlockEnd, "go-to-block-end"},
    {CmdToggleBlockDisplay, "toggle-block"},
    {CmdMarkWord, "mark-word"},
    {CmdToggleMarkerDisplay, "toggle-markers"},
    {CmdShowVersion, "show-version"},
    {CmdShowFreeMemory, "show-free-memory"},
    {CmdChangeDir, "change-dir"},
    {CmdDefaultExt, "default-ext"},
    {CmdWriteTextAs, "write-text-as"},
    {CmdPreviousWindow, "previous-window"},
    {CmdAbort, "abort"},
    {CmdHelp, "help"},
    {CmdFollow, "follow"},
};

// Each code and each name at most once, and no marker code (those have their
// numbered names), so that every name reads back to its one code.
consteval bool CommandNamesDistinct() {
    auto same = [](const char* a, const char* b) {
        while (*a && *a == *b) a++, b++;
        return *a == *b;
    };
    for (const CommandNameEntry& a : CommandNames) {
        if (a.Code >= CmdSetMarker0 && a.Code <= CmdGoToMarker9) return false;
        for (const CommandNameEntry& b : CommandNames)
            if (&a != &b && (a.Code == b.Code || same(a.Name, b.Name))) return false;
    }
    return true;
}
static_assert(CommandNamesDistinct(), "a command code or name is given twice");
