// files/help.cpp: the help, a text built when it is asked for from the key
// table as this executable holds it (so an installed table shows its own
// keys) and the additions, with what each command does; shown in a window of
// its own, like a file that is already open when it is asked for again.
#include <cstring>

#include "display/display.h"
#include "files/files.h"
#include "input/input.h"
#include "install/commands.h"
#include "install/install.h"
#include "platform/pc_keys.h"
#include "ui/ui.h"

namespace {

constexpr int MaxFiles = 6;
constexpr int KeyColumnWidth = 24;  // the keys, then what they do

// What the commands do, by code; every other code does nothing.
struct CommandHelp {
    uint8_t First, Last;  // a range of codes sharing one text (the markers)
    const char* What;
};
const CommandHelp Commands[] = {
    {CmdCharLeft, CmdCharLeft, "cursor one column left"},
    {CmdCharRight, CmdCharRight, "cursor one column right"},
    {CmdWordLeft, CmdWordLeft, "to the start of this or the previous word"},
    {CmdWordRight, CmdWordRight, "to the start of the next word"},
    {CmdLineUp, CmdLineUp, "cursor one line up"},
    {CmdLineDown, CmdLineDown, "cursor one line down"},
    {CmdScrollUp, CmdScrollUp, "view one line up"},
    {CmdScrollDown, CmdScrollDown, "view one line down"},
    {CmdPageDown, CmdPageDown, "one window's height down"},
    {CmdPageUp, CmdPageUp, "one window's height up"},
    {CmdTextStart, CmdTextStart, "to the start of the text"},
    {CmdTextEnd, CmdTextEnd, "to the end of the text"},
    {CmdLineStart, CmdLineStart, "to the start of the line"},
    {CmdLineEnd, CmdLineEnd, "to the end of the line"},
    {CmdWindowTop, CmdWindowTop, "to the top of the window"},
    {CmdWindowBottom, CmdWindowBottom, "to the bottom of the window"},
    {CmdGoToLine, CmdGoToLine, "go to a line number"},
    {CmdGoToColumn, CmdGoToColumn, "go to a column"},
    {CmdGoToPreviousPos, CmdGoToPreviousPos, "back to the position before the last move"},
    {CmdFind, CmdFind, "find a string (options U B W L)"},
    {CmdFindNext, CmdFindNext, "find it again"},
    {CmdCloseWindow, CmdCloseWindow, "close the window; closing the last one quits"},
    {CmdWriteBlock, CmdWriteBlock, "write the block to a file"},
    {CmdOpenFile, CmdOpenFile, "open a file in a new window"},
    {CmdNextFile, CmdNextFile, "open the next file named on the command line"},
    {CmdMarkBlockBegin, CmdMarkBlockBegin, "the block begins at the cursor"},
    {CmdMarkBlockEnd, CmdMarkBlockEnd, "the block ends at the cursor"},
    {CmdGoToBlockBegin, CmdGoToBlockBegin, "to the begin of the block"},
    {CmdGoToBlockEnd, CmdGoToBlockEnd, "to the end of the block"},
    {CmdToggleBlockDisplay, CmdToggleBlockDisplay, "hide or show the block"},
    {CmdMarkWord, CmdMarkWord, "the word at the cursor becomes the block"},
    {CmdToggleMarkerDisplay, CmdToggleMarkerDisplay, "hide or show the markers"},
    {CmdSetMarker0, CmdSetMarker9, "set, move or remove marker "},
    {CmdGoToMarker0, CmdGoToMarker9, "go to marker "},
    {CmdShowVersion, CmdShowVersion, "show the version"},
    {CmdShowFreeMemory, CmdShowFreeMemory, "show the free memory"},
    {CmdChangeDir, CmdChangeDir, "change the drive and directory"},
    {CmdDefaultExt, CmdDefaultExt, "set the default extension"},
    {CmdWriteTextAs, CmdWriteTextAs, "write the whole text to a file"},
    {CmdPreviousWindow, CmdPreviousWindow, "make the window above current"},
    {CmdAbort, CmdAbort, "abandon the command at work"},
    {CmdHelp, CmdHelp, "this help"},
    {CmdFollow, CmdFollow, "follow the end as the file grows; any key stops"},
};

const char* const Heading[] = {
    "PELIX HELP: the keys of this copy's key table and what they do.",
    "This window closes as any window does; its text can be found in and written.",
    "Printable keys do nothing outside a prompt.",
    "",
};

const char* const Notes[] = {
    "",
    "Names",
    "  C: is /, D: is the directory pelix started in. A name typed at a prompt",
    "  that starts with / or ~ or holds a / is a Linux path (relative to D:'s",
    "  current directory, ~ for $HOME): it names that very file. Any other",
    "  name is a DOS name: upper case, 8.3, from the drive's current directory.",
    "  The command line names any number of files: the first three open in",
    "  windows, the others wait for the next-file command.",
    "",
    "Following",
    "  The follow command keeps the window at the end of its text while more",
    "  comes: a pipe as it sends, a file as it grows (looked at 4 times a",
    "  second). A file that shrinks is read again from its start, and one that",
    "  another file replaces under its name (a rotated log) is read from that",
    "  one's start; the new lines come after those shown. The next key stops",
    "  following and then acts as usual; the abort key only stops following.",
};

// The name of the help's window: it has a blank, so no typed or converted
// name can be equal to it.
const char HelpName[] = "PELIX HELP";

// The entry at offset pos of the table space: false at its end, as the
// matcher walks it (a key count of 0, or an entry past the space).
bool EntryAt(int pos, int* keys, uint8_t* code) {
    if (pos >= KeyTableSpace) return false;
    int n = KeyTablePtr[pos];
    if (n == 0 || pos + 1 + n + 1 > KeyTableSpace) return false;
    *keys = n;
    *code = KeyTablePtr[pos + 1 + n];
    return true;
}

void AppendText(String& s, const char* t) {
    s.Append(reinterpret_cast<const uint8_t*>(t), int(std::strlen(t)));
}

// What code does, for the help line.
void AppendWhat(String& s, uint8_t code) {
    for (const CommandHelp& c : Commands) {
        if (code < c.First || code > c.Last) continue;
        AppendText(s, c.What);
        if (c.First != c.Last) s.Append(uint8_t('0' + code - c.First));
        return;
    }
    AppendText(s, "nothing");
}

// One line of the help: keys padded to their column, then what they do.
void AppendHelpLine(String& s, const String& keys, uint8_t code) {
    s.Clear();
    s.Append(' ');
    s.Append(keys);
    do s.Append(' ');
    while (s.Len < KeyColumnWidth);
    AppendWhat(s, code);
}

// The text of line i of the help (from 0); false past its end. The bindings
// are grouped by command, in the order the table first names each.
bool HelpLine(int i, String& s) {
    s.Clear();
    int headings = int(sizeof Heading / sizeof *Heading);
    if (i < headings) {
        AppendText(s, Heading[i]);
        return true;
    }
    i -= headings;
    bool listed[256] = {};
    int keys = 0;
    uint8_t code = 0;
    for (int pos = 0; EntryAt(pos, &keys, &code); pos += keys + 2) {
        if (listed[code] || keys > MaxSequenceKeys) continue;
        listed[code] = true;
        if (i-- > 0) continue;
        String all;
        all.Clear();
        int k = 0;
        uint8_t c = 0;
        for (int p = pos; EntryAt(p, &k, &c); p += k + 2) {
            if (c != code || k > MaxSequenceKeys) continue;
            if (all.Len) AppendText(all, ", ");
            uint8_t bytes[MaxSequenceKeys];
            for (int j = 0; j < k; j++) bytes[j] = KeyTablePtr[p + 1 + j];
            all.Append(FormatKeySequence(bytes, k));
        }
        AppendHelpLine(s, all, code);
        return true;
    }
    if (i == 0) {
        AppendText(s, "");
        return true;
    }
    i--;
    if (i == 0) {
        AppendText(s, "Additions, on keys the key table leaves free");
        return true;
    }
    i--;
    if (i < AdditionCount) {
        const AdditionRec& a = Additions[i];
        AppendHelpLine(s, FormatKeySequence(a.Keys, a.Len), a.Code);
        return true;
    }
    i -= AdditionCount;
    if (i < int(sizeof Notes / sizeof *Notes)) {
        AppendText(s, Notes[i]);
        return true;
    }
    return false;
}

// The help's lines into the current window's text of one empty line; false
// after error 35 or 41.
bool FillHelpText() {
    WindowPtr w = CurrentWindow;
    LinePtr first = w->TopLine, last = first;
    String s;
    for (int i = 0; HelpLine(i, s); i++) {
        LinePtr l = first;
        if (i > 0) {
            l = NewLine(s.Len);
            if (!l) return false;
            LinkAfter(last, l);
            last = l;
        } else if (s.Len > CapacityOf(first) && !GrowLine(first, s.Len)) {
            return false;
        }
        for (int c = 1; c <= s.Len; c++) LineBytes(l)[c] = s[c];
    }
    w->UnixText = true;
    w->Utf8Text = false;
    w->TopLine = w->CurLine = first;
    w->CursorRow = 1;
    w->CursorCol = 1;
    return true;
}

}  // namespace

String FormatKeySequence(const uint8_t* keys, int n) {
    String s;
    s.Clear();
    char name[PcScanNameSize];
    for (int i = 0; i < n; i++) {
        uint8_t b = keys[i];
        if (s.Len) s.Append(' ');
        if (b == ExtendedKeyByte && i + 1 < n) {
            AppendText(s, PcScanName(keys[++i], name));
        } else if (b == 0x1B) {
            AppendText(s, "Esc");
        } else if (b == 0x20) {
            AppendText(s, "Space");
        } else if (b == 0x7F) {
            AppendText(s, "^?");
        } else if (i > 0 && b >= 0x01 && b <= 0x1A) {
            s.Append(uint8_t('@' + b));  // typed as the letter after a prefix key
        } else if (b < 0x20) {
            s.Append('^');
            s.Append(uint8_t('@' + b));
        } else {
            s.Append(b);
        }
    }
    return s;
}

void HelpCommand() {
    if (OpenFileCount >= MaxFiles) {
        ShowError(ErrNoMoreWindows);
        return;
    }
    uint8_t k = 0;
    if (OpenFileCount > 0 && (k = DivideForNewWindow()) == 0) return;
    NameStr name;
    name.Set(HelpName);
    bool made = ShareOpenText(name);
    if (!made) {
        CurrentWindow->FileName = name;
        made = FillHelpText();
    }
    // The first window keeps what was made before memory ran short.
    if (made || OpenFileCount == 0) {
        OpenFileCount++;
    } else {
        UndoDivide(k);
    }
    RedrawPending = true;
    CursorPending = true;
}

bool IsHelpText(const NameStr& name) {
    return name == HelpName;
}
