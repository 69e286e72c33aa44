// ui/messages.cpp: the numbered messages, the message line on screen row 1, the
// error display and the one-key questions.
//
// MessageTable entries: the number (two bytes, low first), the text's length
// and the text; a number 0 ends the table. Below 300 are errors, from 301 on
// prompts and notices. Every text keeps its leading blanks.
#include "display/display.h"
#include "input/input.h"
#include "platform/heap.h"
#include "platform/runtime.h"
#include "text/text_store.h"
#include "ui/ui.h"

// clang-format off
const uint8_t MessageTable[] =
    "\x02\x00\x0F" " File not found"
    "\x03\x00\x0F" " Path not found"
    "\x05\x00\x13" " File access denied"
    "\x15\x00\x1B" "  Typeahead buffer overflow"
    "\x16\x00\x17" "  Window size too small"
    "\x1A\x00\x15" "  No block is defined"
    "\x1C\x00\x17" "  Invalid marker number"
    "\x1D\x00\x19" "  Marker has not been set"
    "\x1E\x00\x24" "  Marker is not in a viewable window"
    "\x22\x00\x1B" "  Cannot read from a device"
    "\x23\x00\x15" "  Insufficient memory"
    "\x24\x00\x11" "  Invalid integer"
    "\x25\x00\x11" "  Command aborted"
    "\x26\x00\x0B" "  Not found"
    "\x29\x00\x0F" "  Line too long"
    "\x31\x00\x2D" "  Default extension may not contain wildcards"
    "\x38\x00\x20" "  You only have one window open!"
    "\x64\x00\x10" " Disk read error"
    "\x65\x00\x11" " Disk write error"
    "\x68\x00\x1C" "  Unable to create .BAK file"
    "\x78\x00\x1F" "  Window is too small to divide"
    "\x7A\x00\x18" "  Invalid directory path"
    "\x7F\x00\x22" "  Cannot create another window now"
    "\x80\x00\x27" "  DOS critical error - Device not ready"
    "\x99\x00\x19" "  !Unexpected end of file"
    "\xC8\x00\x31" "  Too long: its DOS name would pass 64 characters"
    "\xC9\x00\x13" "  No such directory"
    "\xCA\x00\x32" "  No such file, and its DOS name names another one"
    "\xCB\x00\x2F" "  No such file, and a backslash has no DOS name"
    "\xCC\x00\x18" "  No such home directory"
    "\xCD\x00\x21" "  That is a directory, not a file"
    "\xCE\x00\x2E" "  Too long for the field: it may have been cut"
    "\xF0\x00\x1C" "  !Disk write error occurred"
    "\xF1\x00\x28" "  !File creation error or directory full"
    "\x2D\x01\x09" " New File"
    "\x31\x01\x18" " Press <Esc> to continue"
    "\x36\x01\x16" " Filename to Write to:"
    "\x37\x01\x15" " Go to Column number:"
    "\x38\x01\x13" " Go to Line number:"
    "\x3D\x01\x17" " New Drive or Pathname:"
    "\x3E\x01\x10" " Options (UBWL):"
    "\x3F\x01\x16" " Overwrite file? (Y/N)"
    "\x40\x01\x12" " Pathname of file:"
    "\x43\x01\x0C" " Search for:"
    "\x45\x01\x08" " Reading"
    "\x46\x01\x0A" " Searching"
    "\x47\x01\x08" " Working"
    "\x48\x01\x0F" " RAM bytes free"
    "\x57\x01\x0E" " PELIX Version"
    "\x79\x01\x17" " 3 Character Extension:"
    "\x82\x01\x17" " File Name to Write to:"
    "\x86\x01\x14" " more files wait for"
    "\x87\x01\x14" " more file waits for"
    "\x88\x01\x16" "(ulimit -v: files to ~"
    "\x89\x01\x05" " MiB)"
    "\x8A\x01\x21" " Waiting for a reader of the pipe"
    "\x8B\x01\x07" " aborts"
    "\x8C\x01\x2E" " Following the end of the text - any key stops"
    "\x8D\x01\x45" " The file shrank: read again from its start - any key stops following"
    "\x8E\x01\x4A" " Another file took the name: read from its start - any key stops following"
    "\x8F\x01\x4F" " The file was written anew: read again from its start - any key stops following"
    "\x00";  // with the literal's own terminator: the number 0
// clang-format on

static constexpr int MessageLineWidth = 80;        // texts are cut to one screen row
static constexpr int MsgCharsLast = VideoMaxCols;  // last position of MsgChars

// The text of message n with one blank after it; " Message n " for a number
// without an entry. n is a 16-bit signed number.
String MessageText(int n) {
    int16_t number = int16_t(n);
    String s;
    s.Clear();
    const uint8_t* p = MessageTable;
    for (;;) {
        int16_t entry = int16_t(p[0] | (p[1] << 8));
        if (entry == 0) break;
        if (entry == number) {
            s.Set(p + 3, p[2]);
            s.Append(BlankChar);
            return s;
        }
        p += 3 + p[2];
    }
    char digits[12];
    int len = IntToDecimal(number, digits);
    s.Set(" Message ");
    s.Append(reinterpret_cast<const uint8_t*>(digits), len);
    s.Append(BlankChar);
    return s;
}

// Start-up: a blank message line, text appended from column 1, prompts insert.
void UiInit() {
    MsgCol = 1;
    for (uint8_t& c : MsgChars) c = BlankChar;
    PromptInsert = true;
}

// Blanks the message line (not drawn) and asks for the cursor to be put back
// into the current window.
void ClearMessageLine() {
    for (int i = 1; i <= ScreenWidth; i++) MsgChars[i] = BlankChar;
    MsgCol = 1;
    CursorPending = true;
}

// Adds s (cut to one row) at MsgCol and puts the hardware cursor after it.
void AppendMessage(const String& s) {
    int n = s.Len > MessageLineWidth ? MessageLineWidth : s.Len;
    if (n == 0) return;
    for (int i = 1; i <= n; i++) {
        int at = MsgCol + i - 1;
        if (at >= 1 && at <= MsgCharsLast) MsgChars[at] = s[i];
    }
    MsgCol = int16_t(MsgCol + n);
    MoveHardwareCursor(MsgCol, MessageRow);
}

// Draws the message row from MsgChars in MessageAttr, control bytes as glyphs.
void ShowMessageLine() {
    for (int i = 0; i < ScreenWidth; i++) {
        RowChars[i] = MsgChars[i + 1];
        RowAttrs[i] = MessageAttr;
    }
    WriteRow(MessageRow);
}

void ShowMessage(const String& s) {
    String t = s;
    if (t.Len > MessageLineWidth) t.Len = MessageLineWidth;
    ClearMessageLine();
    AppendMessage(t);
    ShowMessageLine();
}

// After "Insufficient memory", when a memory limit left the heap smaller
// than it is built for: about how big a file fits in it. A text takes its
// bytes and about 24 more a line (the line's record and rounding): lines of
// 40 characters take some 5 bytes of the heap for every 3 of the file.
static void AppendHeapLimit(String& s) {
    uint32_t heap = HeapCutByLimit();
    if (heap == 0) return;
    String note = MessageText(MsgFilesFitLimit);
    note.Len--;  // the number follows at once
    s.Append(note);
    char digits[12];
    s.Append(reinterpret_cast<const uint8_t*>(digits),
             IntToDecimal(int64_t(heap) * 3 / 5 >> 20, digits));
    s.Append(MessageText(MsgMiBShut));
}

// The failure report: the message, "-" and the Esc notice; waits for Esc
// unless the command has already been aborted. Keys typed before and during
// the display are discarded.
void ShowError(int n) {
    DiscardTypeahead();
    QueuedKeys = 0;
    CommandFailed = true;
    String text = MessageText(n);
    if (n == ErrNoMemory) AppendHeapLimit(text);
    text.Append('-');
    text.Append(MessageText(MsgPressEsc));
    AskKeyFromSet(text, KeySetOf({EscKey}));
    DiscardTypeahead();
    CursorPending = true;
    ClearMessageLine();
}

// Shows prompt and waits for a key of the set, letters folded to control codes;
// 0 when the wait ended by an abort.
uint8_t AskKeyFromSet(const String& prompt, const KeySet& keys) {
    ShowMessage(prompt);
    for (;;) {
        uint8_t k = MapSequenceKey(WaitKey());
        if (CommandAborted) return 0;
        if (keys.Has(k)) return k;
    }
}

void ShowWorking() {
    ShowMessage(MessageText(MsgWorking));
}
