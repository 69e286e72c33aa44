// main/dispatcher.cpp: runs the handler of a command code and the bookkeeping
// every command shares afterwards (message line, per-command flags, the previous
// position, the one-row scroll, the redraw request).
//
// The handlers are chosen in seven groups of codes; a code outside them, or one
// without a handler inside a group, runs nothing but the bookkeeping.
#include "display/display.h"
#include "files/files.h"
#include "input/input.h"
#include "main/main.h"
#include "navigation/navigation.h"
#include "search/search.h"
#include "text/text_store.h"
#include "ui/ui.h"

namespace {

// clang-format off
// Codes 0 to 9: motion by character, word, line, screen and page.
void CharacterAndLineGroup(uint8_t code) {
    switch (code) {
        case 0: CharLeft(); break;
        case 1: CharRight(); break;
        case 2: WordLeft(); break;
        case 3: WordRight(); break;
        case 4: LineUp(); break;
        case 5: LineDown(); break;
        case 6: ScrollUp(); break;
        case 7: ScrollDown(); break;
        case 8: PageDown(); break;
        case 9: PageUp(); break;
    }
}

// Codes 10 to 21: the ends of the text, line and window; line, column, previous position.
void EndsAndGoToGroup(uint8_t code) {
    switch (code) {
        case 10: TextStart(); break;
        case 11: TextEnd(); break;
        case 12: LineStart(); break;
        case 13: LineEnd(); break;
        case 14: WindowTop(); break;
        case 15: WindowBottom(); break;
        case 18: GoToLineCommand(); break;
        case 19: GoToColumnCommand(); break;
        case 21: GoToPreviousPos(); break;
    }
}

// Codes 34 to 45: find, find next, close the window, write the block.
void FindAndWriteGroup(uint8_t code) {
    switch (code) {
        case 34: FindCommand(); break;
        case 37: FindNextCommand(); break;
        case 41: CloseWindowCommand(); break;
        case 44: WriteBlockCommand(); break;
    }
}

// Codes 46 to 49: open a file.
void OpenGroup(uint8_t code) {
    if (code == 46) OpenFileCommand();
}

// Codes 52 to 81: the block, the markers and going to them.
void BlockAndMarkerGroup(uint8_t code) {
    if (code >= 62 && code <= 71) {
        SetMarker(uint8_t(code - 62));
        return;
    }
    if (code >= 72 && code <= 81) {
        GoToPos(Markers[code - 72]);
        return;
    }
    switch (code) {
        case 52: MarkBlockBegin(); break;
        case 53: MarkBlockEnd(); break;
        case 54: GoToPos(BlockBegin); break;
        case 55: GoToPos(BlockEnd); break;
        case 59: ToggleBlockDisplay(); break;
        case 60: MarkWord(); break;
        case 61: ToggleMarkerDisplay(); break;
    }
}

// Codes 104 to 107: the version and the free memory.
void InformationGroup(uint8_t code) {
    switch (code) {
        case 104: ShowVersion(); break;
        case 105: ShowFreeMemory(); break;
    }
}

// Codes 127 to 153: directory, default extension, write the text, previous window.
void FilesAndWindowsGroup(uint8_t code) {
    switch (code) {
        case 127: ChangeDirCommand(); break;
        case 135: DefaultExtCommand(); break;
        case 151: WriteTextAsCommand(); break;
        case 153: PreviousWindowCommand(); break;
    }
}

// clang-format on

// Is line part of a text that some window shows? Walks whole texts, so it is
// asked only after a command that freed a text.
bool LineShownSomewhere(LinePtr line) {
    WindowPtr w = FirstWindow;
    for (int n = 0; w && n < 7; n++) {
        for (LinePtr l = FirstLineOf(w); l; l = l->Next)
            if (l == line) return true;
        w = w->Next;
        if (w == FirstWindow) break;
    }
    return false;
}

void RunHandler(uint8_t code) {
    if (code <= 9)
        CharacterAndLineGroup(code);
    else if (code >= 10 && code <= 21)
        EndsAndGoToGroup(code);
    else if (code >= 34 && code <= 45)
        FindAndWriteGroup(code);
    else if (code >= 46 && code <= 49)
        OpenGroup(code);
    else if (code >= 52 && code <= 81)
        BlockAndMarkerGroup(code);
    else if (code >= 104 && code <= 107)
        InformationGroup(code);
    else if (code >= 127 && code <= 153)
        FilesAndWindowsGroup(code);
}

}  // namespace

// Runs one command and the shared bookkeeping. Every command, handled or not,
// ends with the message line cleared, the per-command flags false and a full
// redraw requested.
void DispatchCommand(uint8_t code) {
    CancelKeySequence();

    TextPos old;
    ClearPos(old);
    old.Col = 1;
    if (CurrentWindow) {
        old.Line = CurrentWindow->CurLine;
        old.Col = CurrentWindow->CursorCol;
    }

    uint32_t freedBefore = TextsFreed;
    RunHandler(code);
    if (code == 4 || code == 5) PendingScroll = int16_t(PendingScroll + ScrollStep);

    ClearMessageLine();
    CommandAborted = false;
    CommandFailed = false;
    AbortEnabled = false;

    if (OpenFileCount <= 0) return;

    // Switching to another window counts as a move unless it shows the same
    // line with the cursor in the same column. A command that freed a text
    // (closing a window) may have freed the old line too: then the previous
    // position is recorded as freed, so that nothing refers to freed memory
    // and going back still says that no window shows it.
    if (CurrentWindow &&
        (CurrentWindow->CurLine != old.Line || CurrentWindow->CursorCol != old.Col)) {
        if (TextsFreed == freedBefore || LineShownSomewhere(old.Line)) {
            PreviousPos = old;
            PreviousPosFreed = false;
        } else {
            ClearPos(PreviousPos);
            PreviousPos.Col = old.Col;
            PreviousPosFreed = true;
        }
    }

    // While the program still feeds its own keys there is no idle pass between
    // them; scrolling and the redraw request wait for the last one.
    if (QueuedKeys != 0) return;

    if (PendingScroll != 0) ScrollOneLine();
    RedrawPending = true;
}
