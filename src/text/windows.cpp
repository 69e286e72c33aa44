// text/windows.cpp: creating windows, dividing them, closing them, and
// choosing the current one.
//
// Window records are allocated once and move between FreeWindows (linked
// through Next) and the circular list of live windows, which tiles the window
// area from FirstWindow down. A text belongs to every window with its TextId
// and is freed when the last of them goes.
#include "base/errors.h"
#include "install/install.h"
#include "text/text_store.h"

constexpr uint16_t TextIdLimit = 32767;

static bool TextIdInUse(int16_t id) {
    return bool(FindWindow(FirstWindow, [id](WindowPtr w) { return w->TextId == id; }));
}

// w gets a text of one blank line, cursor at its start, and a new TextId.
// False after error 35.
bool StartEmptyText(WindowPtr w) {
    LinePtr l = NewLine(1);
    if (!l) return false;
    w->TopLine = w->CurLine = l;
    SetNext(l, LinePtr());
    SetPrev(l, LinePtr());
    w->CursorRow = 1;
    w->CursorCol = 1;
    // After the count wraps, an id may still belong to a live text; taking it
    // would make two texts look shared. At most six are live, so this ends.
    int16_t id;
    do {
        id = int16_t(NextTextId);
        NextTextId = uint16_t((NextTextId + 1) % TextIdLimit);
    } while (TextIdInUse(id));
    w->TextId = id;
    NoteTextEdit();
    if (TextRec* t = ClaimTextRec(id)) {
        t->Id = id;
        t->FirstLine = l;
        t->LastLine = l;
        t->LineCount = 1;
    }
    w->KnownLine = LinePtr();
    w->UnixText = false;
    w->Utf8Text = false;
    return true;
}

// A window from FreeWindows with its own empty text, not yet linked into the
// window list; nil after error 35 (the record stays free) or 127 (none free).
WindowPtr CreateWindow(int top, int rows, int cursorRow, int cursorCol, const NameStr& name) {
    WindowPtr w = FreeWindows;
    if (!w) {
        ShowError(ErrNoMoreWindows);
        return w;
    }
    if (!StartEmptyText(w)) return WindowPtr();
    FreeWindows = w->Next;
    w->InsertMode = InsertModeDefault();
    w->AutoIndent = AutoIndentDefault();
    w->LineNo = 1;
    w->BytePos = 0;
    w->LeftCol = 1;
    w->Next = w->Prev = WindowPtr();
    w->FileName.Clear();
    w->FileName.Set(name);
    w->TopRow = int16_t(top);
    w->BottomRow = int16_t(top + rows - 1);
    w->FirstTextRow = int16_t(w->TopRow + 1);
    w->CursorRow = int16_t(cursorRow);
    w->CursorCol = int16_t(cursorCol);
    return w;
}

// After w lost rows: scroll it until the cursor line is on a text row again.
void KeepCursorInWindow(WindowPtr w) {
    while (w->BottomRow - w->FirstTextRow + 1 < w->CursorRow && w->TopLine != w->CurLine) {
        w->TopLine = NextOf(w->TopLine);
        w->CursorRow = int16_t(w->CursorRow - 1);
    }
}

// The window to divide for a new one: the current window if it has at least 6
// rows, else the first such window from the top, else the current one.
uint8_t ChooseWindowToSplit() {
    if (CurrentWindow->BottomRow - CurrentWindow->TopRow > 4) return CurrentWindowNumber();
    uint8_t n = 0;
    if (FindWindow(FirstWindow, [&n](WindowPtr w) {
            n++;
            return w->BottomRow - w->TopRow > 4;
        }))
        return n;
    return CurrentWindowNumber();
}

// Window n keeps the upper rows (the odd one included) and a new window with
// an empty "NONAME" text takes the lower half, as window n + 1. Error 22 for a
// window of fewer than 6 rows, 35 without memory; nothing changes then.
void SplitWindow(uint8_t n) {
    WindowPtr w = WindowByNumber(n);
    uint8_t h = uint8_t(w->BottomRow - w->TopRow + 1);
    int half = h / 2;
    if (half <= 2) {
        ShowError(ErrWindowTooSmall);
        return;
    }
    WindowPtr nw = CreateWindow(w->BottomRow - half + 1, half, 1, 1, Str<64>("NONAME"));
    if (!nw) return;
    w->BottomRow = int16_t(w->BottomRow - half);
    KeepCursorInWindow(w);
    nw->Prev = w;
    nw->Next = w->Next;
    w->Next->Prev = nw;
    w->Next = nw;
}

// The window ChooseWindowToSplit names divided and its new lower half made
// current, for a file to open there: the divided window's number; 0 when it
// could not be divided (the error shown, CommandFailed).
uint8_t DivideForNewWindow() {
    uint8_t k = ChooseWindowToSplit();
    SplitWindow(k);
    if (CommandFailed) return 0;
    SelectWindow(uint8_t(k + 1));
    return k;
}

// The new window of DivideForNewWindow closed again: window k takes its rows
// back and is current.
void UndoDivide(uint8_t k) {
    SelectWindow(k);
    CloseWindow(uint8_t(k + 1));
}

// True when another live window shows w's text.
bool TextShared(WindowPtr w) {
    return bool(FindWindow(w, [w](WindowPtr v) { return v != w && v->TextId == w->TextId; }));
}

// Window n goes back to FreeWindows; its rows go to the window below when it
// is the top one, else to the one above. Its text is freed unless another
// window shows it. The last window is never closed.
void CloseWindow(uint8_t n) {
    WindowPtr w = WindowByNumber(n);
    if (!w || w->Next == w) return;
    if (w == FirstWindow) {
        FirstWindow = w->Next;
        if (CurrentWindow == w) CurrentWindow = FirstWindow;
        FirstWindow->TopRow = w->TopRow;
        FirstWindow->FirstTextRow = int16_t(FirstWindow->TopRow + 1);
    } else {
        if (CurrentWindow == w) CurrentWindow = w->Prev;
        w->Prev->BottomRow = w->BottomRow;
    }
    if (!TextShared(w)) FreeText(w);
    w->Next->Prev = w->Prev;
    w->Prev->Next = w->Next;
    w->Next = FreeWindows;
    FreeWindows = w;
}

void SelectWindow(uint8_t n) {
    CurrentWindow = WindowByNumber(n);
}

// The window above becomes current; from the top window, the bottom one.
void PreviousWindowCommand() {
    CurrentWindow = CurrentWindow->Prev;
}

// ---- sharing the window area out again ---------------------------------------------

namespace {

// The rows of each window, from FirstWindow down, when shares were last taken,
// and as the last relay left them: a layout that differs from the relay's was
// made by a command, and its rows become the shares.
struct WindowShare {
    WindowPtr Window;
    int Rows;
};
WindowShare Shares[WindowRecords];
int ShareCount, ShareArea;
WindowShare Laid[WindowRecords];
int LaidCount;

int CurrentLayout(WindowShare* out) {
    int n = 0;
    ForEachWindow(FirstWindow, [&](WindowPtr w) {
        if (n < WindowRecords) out[n++] = WindowShare{w, w->BottomRow - w->TopRow + 1};
    });
    return n;
}

bool SameLayout(const WindowShare* a, int an, const WindowShare* b, int bn) {
    if (an != bn) return false;
    for (int i = 0; i < an; i++)
        if (a[i].Window != b[i].Window || a[i].Rows != b[i].Rows) return false;
    return true;
}

}  // namespace

void WindowSharesInit() {
    ShareCount = ShareArea = LaidCount = 0;
}

void RelayWindows(int oldRows, int newRows) {
    WindowShare now[WindowRecords];
    int n = CurrentLayout(now);
    if (n == 0) return;
    if (!SameLayout(now, n, Laid, LaidCount) || ShareArea <= 0) {
        for (int i = 0; i < n; i++) Shares[i] = now[i];
        ShareCount = n;
        ShareArea = oldRows;
    }
    constexpr int Least = 2;  // a status line and one text row
    const int top = FirstWindow->TopRow;
    int start = 0, sum = 0;
    for (int i = 0; i < n; i++) {
        sum += Shares[i].Rows;
        int end = i == n - 1
                      ? newRows
                      : int((int64_t(sum) * newRows * 2 + ShareArea) / (int64_t(ShareArea) * 2));
        if (end < start + Least) end = start + Least;
        if (end > newRows - Least * (n - 1 - i)) end = newRows - Least * (n - 1 - i);
        WindowPtr w = Shares[i].Window;
        w->TopRow = int16_t(top + start);
        w->FirstTextRow = int16_t(w->TopRow + 1);
        w->BottomRow = int16_t(top + end - 1);
        KeepCursorInWindow(w);
        start = end;
    }
    LaidCount = CurrentLayout(Laid);
}
