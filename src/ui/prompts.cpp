// ui/prompts.cpp: the one-line field editor on the message line, the prompt and
// the yes/no question built on it, and the reading of (relative) integers.
//
// A field has an origin column col: character i of its text stands at column
// col + i, and its blank area reaches column col + width - 2. When the answer
// comes from keys queued by the program itself the field is edited unseen.
#include "display/display.h"
#include "input/input.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "text/text_store.h"
#include "ui/ui.h"

namespace {

constexpr uint8_t CtrlA = 0x01, CtrlB = 0x02, CtrlD = 0x04, CtrlE = 0x05, CtrlF = 0x06,
                  CtrlG = 0x07, CtrlH = 0x08, CtrlM = 0x0D, CtrlN = 0x0E, CtrlP = 0x10,
                  CtrlR = 0x12, CtrlS = 0x13, CtrlV = 0x16, CtrlX = 0x18, CtrlY = 0x19,
                  CtrlZ = 0x1A, DelKey = 0x7F;
constexpr int MaxAnswer = 80;  // the longest text a field holds

// The field being edited.
struct Field {
    int Col, Row, Width, MaxLen;
    bool Visible;
    String Text;  // t: at most MaxLen characters
    int Pos;      // p: 1 to the length of Text + 1
};

// The last column a field may write to: the row ends at the screen's edge,
// whatever the caller allowed the text to hold.
int LastColumn() {
    return ScreenWidth > 0 ? ScreenWidth : 80;
}

// A field of a UTF-8 text shows its characters: its bytes are laid out into
// cells as the text's rows are.
bool Utf8Field(const Field& f) {
    return f.Visible && CurrentWindow && CurrentWindow->Utf8Text;
}

LayoutStyle FieldLayout() {
    LayoutStyle s{};
    s.Utf8 = true;
    s.Colour = ColourDisplay;
    s.Attr = MessageAttr;
    return s;
}

void PlaceFieldCursor(const Field& f, int p) {
    if (Utf8Field(f)) p = CellOfColumn(f.Text.Ch, f.Text.Length(), FieldLayout(), p);
    int c = f.Col + p;
    if (c > LastColumn()) c = LastColumn();
    ConsoleGotoXY(c, f.Row);
}

// The field's whole text laid out into cells from its first column, the rest
// of its area blank.
void DrawUtf8Field(const Field& f) {
    const LayoutStyle style = FieldLayout();
    const int first = f.Col + 1;
    const int textEnd =
        f.Col + CellOfColumn(f.Text.Ch, f.Text.Length(), style, f.Text.Length() + 1) - 1;
    int last = f.Col + f.Width - 2;
    if (last < textEnd) last = textEnd;
    if (last > LastColumn()) last = LastColumn();
    if (first > last) return;
    static LaidCell cells[VideoMaxCols];
    LayOutCells(f.Text.Ch, f.Text.Length(), style, 1, last - first + 1, cells);
    WriteCells(cells, last - first + 1, f.Row, first);
}

// Redraws the text from position a on, control characters as letters in
// ControlAttr, then blanks the rest of the field's area. Columns before col + a
// are not touched.
void DrawFrom(const Field& f, int a) {
    if (!f.Visible) return;
    if (Utf8Field(f)) {
        DrawUtf8Field(f);
        return;
    }
    const int last = LastColumn();
    String run;
    run.Clear();
    int runCol = f.Col + a;
    uint8_t runAttr = MessageAttr;
    int i = a;
    for (; i <= f.Text.Length() && f.Col + i <= last; i++) {
        uint8_t c = f.Text[i];
        uint8_t attr = c < 0x20 ? ControlAttr : MessageAttr;
        if (c < 0x20) c = uint8_t(c + 0x40);
        if (!run.Empty() && attr != runAttr) {
            WriteString(run, f.Row, runCol, runAttr);
            run.Clear();
            runCol = f.Col + i;
        }
        runAttr = attr;
        run.Append(c);
    }
    if (!run.Empty()) WriteString(run, f.Row, runCol, runAttr);

    int from = f.Col + (i > a ? i : a);
    int to = f.Col + f.Width - 2;
    if (to > last) to = last;
    if (from > to) return;
    String blanks;
    blanks.Clear();
    for (int c = from; c <= to; c++) blanks.Append(BlankChar);
    WriteString(blanks, f.Row, from, MessageAttr);
}

void ClearField(Field& f) {
    f.Text.Clear();
    f.Pos = 1;
    DrawFrom(f, 1);
    if (f.Visible) PlaceFieldCursor(f, 1);
}

// Text := the first MaxLen characters of s, cursor after them, drawn from 1.
void LoadText(Field& f, const String& s) {
    f.Text.Set(s.Ch, s.Length() < f.MaxLen ? s.Length() : f.MaxLen);
    f.Pos = f.Text.Length() + 1;
    DrawFrom(f, 1);
}

void EnterCharacter(Field& f, uint8_t c) {
    int len = f.Text.Length();
    if (len < f.MaxLen) {
        if (PromptInsert)
            f.Text.Insert(f.Pos, c);
        else if (f.Pos > len)
            f.Text.Append(c);
        else
            f.Text[f.Pos] = c;
        DrawFrom(f, f.Pos);
        f.Pos++;
    } else if (!PromptInsert && f.Pos <= len) {
        f.Text[f.Pos] = c;  // a full field in overwrite mode: the cursor stays
        DrawFrom(f, f.Pos);
    }
}

// The position one character after (dir > 0) or before p: a byte, or in a
// UTF-8 field a whole character.
int StepInField(const Field& f, int p, int dir) {
    if (!Utf8Field(f)) return p + (dir > 0 ? 1 : -1);
    const uint8_t* t = f.Text.Ch;
    const int len = f.Text.Length();
    return dir > 0 ? NextCellColumn(t, len, FieldLayout(), p)
                   : PrevCellColumn(t, len, FieldLayout(), p);
}

bool IsBlank(const Field& f, int p) {
    return f.Text[p] == BlankChar;
}

void WordLeftInField(Field& f) {
    int p = f.Pos;
    if (p < 2) return;
    p--;
    while (p >= 1 && (p > f.Text.Length() || IsBlank(f, p))) p--;
    while (p >= 1 && !IsBlank(f, p)) p--;
    f.Pos = p + 1;
}

void WordRightInField(Field& f) {
    int len = f.Text.Length();
    int p = f.Pos;
    if (p > len) return;
    p++;
    while (p <= len && !IsBlank(f, p)) p++;
    while (p <= len && IsBlank(f, p)) p++;
    f.Pos = p;
}

// Key k on the field; true when the edit is done.
bool HandleFieldKey(Field& f, uint8_t k, const String& initial) {
    switch (k) {
        case 0:
            break;
        case CtrlA:
            WordLeftInField(f);
            break;
        case CtrlB:
            f.Pos = 1;
            break;
        case CtrlD:
            if (f.Pos <= f.Text.Length()) f.Pos = StepInField(f, f.Pos, 1);
            break;
        case CtrlE:
            f.Pos = f.Text.Length() + 1;
            break;
        case CtrlF:
            WordRightInField(f);
            break;
        case CtrlG:
            if (f.Pos <= f.Text.Length()) {
                f.Text.Delete(f.Pos, StepInField(f, f.Pos, 1) - f.Pos);
                DrawFrom(f, f.Pos);
            }
            break;
        case CtrlH:
        case DelKey:
            if (f.Pos >= 2) {
                int from = StepInField(f, f.Pos, -1);
                f.Text.Delete(from, f.Pos - from);
                f.Pos = from;
                DrawFrom(f, f.Pos);
            }
            break;
        case CtrlM:
            return true;
        case CtrlP: {
            uint8_t c = ReadPromptKey();
            if (CommandAborted) return HandleFieldKey(f, EscKey, initial);
            EnterCharacter(f, uint8_t(c & 0x1F));
            break;
        }
        case CtrlR:
            LoadText(f, initial);
            break;
        case CtrlS:
            if (f.Pos > 1) f.Pos = StepInField(f, f.Pos, -1);
            break;
        case CtrlV:
            PromptInsert = !PromptInsert;
            break;
        case CtrlX:
            ClearField(f);
            break;
        case CtrlY:
            f.Text.SetLength(f.Pos - 1);
            DrawFrom(f, 1);
            break;
        case EscKey:
            ClearField(f);
            CommandAborted = true;
            return true;
        default:
            if (k > CtrlZ) EnterCharacter(f, k);  // 0x1C to 0x1F and every byte from 0x20 up
            break;
    }
    return false;
}

}  // namespace

// The next key for a field: an extended key becomes its editing key (0 when it
// has none); every other key comes unchanged. Esc once the command is aborted.
uint8_t ReadPromptKey() {
    uint8_t k = WaitKey();
    if (CommandAborted) return EscKey;
    if (k != 0) return k;
    uint8_t s = WaitKey();
    if (CommandAborted) return EscKey;
    for (const PromptScanKey& k : PromptScanKeys)
        if (k.Scan == s) return k.Key;
    return 0;
}

// Edits text on screen row `row` until Enter or Esc; Esc or an abort leaves it
// empty with CommandAborted set. Nothing is drawn past the right edge of the row.
void EditField(int col, int row, int width, int maxlen, bool visible, String& text) {
    Field f;
    f.Col = col;
    f.Row = row;
    f.Width = width;
    f.MaxLen = maxlen < 0 ? 0 : (maxlen > MaxAnswer ? MaxAnswer : maxlen);
    f.Visible = visible;
    f.Text.Clear();
    String initial;
    initial.Set(text);
    // In a UTF-8 text the answer is typed and shown as UTF-8 too.
    const bool utf8 = Utf8Field(f);
    if (utf8) ConsoleSetUtf8Typing(true);
    LoadText(f, initial);

    bool first = true;
    bool done = false;
    while (!done) {
        if (f.Visible) {
            PlaceFieldCursor(f, f.Pos);
            SelectCursor(PromptInsert);
        }
        uint8_t k = ReadPromptKey();
        if (CommandAborted) k = EscKey;
        if (first) {
            // A character typed first replaces the initial text; an editing key keeps it.
            if (k == CtrlP || k > CtrlZ) ClearField(f);
            first = false;
        }
        done = HandleFieldKey(f, k, initial);
    }
    if (utf8) ConsoleSetUtf8Typing(false);
    text.Set(f.Text);
}

// Shows prompt on the message line and edits its answer in text (unchanged when
// the command was already aborted). Unseen while the program's own keys are read.
void AskString(const String& prompt, int width, String& text) {
    String p;
    p.Set(prompt.Ch, prompt.Length() < 80 ? prompt.Length() : 80);
    if (CommandAborted) return;
    AbortEnabled = true;
    bool visible = QueuedKeys == 0;
    if (visible) ShowMessage(p);
    int w = width;
    if (w > ScreenWidth - p.Length()) w = ScreenWidth - p.Length();
    EditField(p.Length() + 1, MessageRow, w, w - 2, visible, text);
    if (visible) {
        PlaceCursor();
        String empty;
        empty.Clear();
        ShowMessage(empty);
    }
}

// True only for y, Y or ^Y; Esc answers no and aborts the command.
bool AskYesNo(const String& prompt) {
    AbortEnabled = true;
    uint8_t k = AskKeyFromSet(prompt, KeySetOf({CtrlN, CtrlY, EscKey}));
    if (k == EscKey) {
        CommandAborted = true;
        return false;
    }
    return k == CtrlY;
}

// The integer in s, in 32 bits; error 36 and 0 when s is no integer.
int32_t ParseInteger(const String& s) {
    int32_t v = 0;
    if (!ValInteger(s.Ch, s.Length(), &v)) {
        ShowError(ErrBadInteger);
        return 0;
    }
    return v;
}

// Asks for a number with current as the default. A '+' or '-' anywhere makes a
// positive answer relative to current. 0 after Esc, an empty answer or an error.
int32_t ReadInteger(const String& prompt, int32_t current) {
    String s;
    char digits[12];
    s.Set(reinterpret_cast<const uint8_t*>(digits), IntToDecimal(current, digits));
    AskString(prompt, 30, s);
    if (CommandAborted || s.Empty()) return 0;
    int plus = s.Find('+');
    if (plus) s.Delete(plus, 1);
    int minus = s.Find('-');
    if (minus) s.Delete(minus, 1);
    int64_t v = ParseInteger(s);
    if (v > 0) {
        if (plus)
            v = int64_t(current) + v;
        else if (minus)
            v = int64_t(current) - v;
    }
    // A relative answer past the 32-bit range stays at its end.
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return int32_t(v);
}
