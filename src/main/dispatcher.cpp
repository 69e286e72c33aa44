// main/dispatcher.cpp: runs the handler of a command code and the bookkeeping
// every command shares afterwards (message line, per-command flags, the previous
// position, the one-row scroll, the redraw request).
//
// The handlers are chosen in seven groups of codes; a code outside them, or one
// without a handler inside a group, runs nothing but the bookkeeping.
#include "display/display.h"
#include "files/files.h"
#include "input/input.h"
#include "install/commands.h"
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
        case CmdCharLeft: CharLeft(); break;
        case CmdCharRight: CharRight(); break;
        case CmdWordLeft: WordLeft(); break;
        case CmdWordRight: WordRight(); break;
        case CmdLineUp: LineUpCommand(); break;
        case CmdLineDown: LineDownCommand(); break;
        case CmdScrollUp: ScrollUp(); break;
        case CmdScrollDown: ScrollDown(); break;
        case CmdPageDown: PageDown(); break;
        case CmdPageUp: PageUp(); break;
    }
}

// Codes 10 to 21: the ends of the text, line and window; line, column, previous position.
void EndsAndGoToGroup(uint8_t code) {
    switch (code) {
        case CmdTextStart: TextStart(); break;
        case CmdTextEnd: TextEnd(); break;
        case CmdLineStart: LineStart(); break;
        case CmdLineEnd: LineEnd(); break;
        case CmdWindowTop: WindowTop(); break;
        case CmdWindowBottom: WindowBottom(); break;
        case CmdGoToLine: GoToLineCommand(); break;
        case CmdGoToColumn: GoToColumnCommand(); break;
        case CmdGoToPreviousPos: GoToPreviousPos(); break;
    }
}

// Codes 34 to 45: find, find next, close the window, write the block.
void FindAndWriteGroup(uint8_t code) {
    switch (code) {
        case CmdFind: FindCommand(); break;
        case CmdFindNext: FindNextCommand(); break;
        case CmdCloseWindow: CloseWindowCommand(); break;
        case CmdWriteBlock: WriteBlockCommand(); break;
    }
}

// Codes 46 to 49: open a file, open the next file named on the command line.
void OpenGroup(uint8_t code) {
    if (code == CmdOpenFile) OpenFileCommand();
    if (code == CmdNextFile) OpenNextFileCommand();
}

// Codes 52 to 81: the block, the markers and going to them.
void BlockAndMarkerGroup(uint8_t code) {
    if (code >= CmdSetMarker0 && code <= CmdSetMarker9) {
        SetMarker(uint8_t(code - CmdSetMarker0));
        return;
    }
    if (code >= CmdGoToMarker0 && code <= CmdGoToMarker9) {
        GoToPos(Markers[code - CmdGoToMarker0]);
        return;
    }
    switch (code) {
        case CmdMarkBlockBegin: MarkBlockBegin(); break;
        case CmdMarkBlockEnd: MarkBlockEnd(); break;
        case CmdGoToBlockBegin: GoToPos(BlockBegin); break;
        case CmdGoToBlockEnd: GoToPos(BlockEnd); break;
        case CmdToggleBlockDisplay: ToggleBlockDisplay(); break;
        case CmdMarkWord: MarkWord(); break;
        case CmdToggleMarkerDisplay: ToggleMarkerDisplay(); break;
    }
}

// Codes 104 to 107: the version and the free memory.
void InformationGroup(uint8_t code) {
    switch (code) {
        case CmdShowVersion: ShowVersion(); break;
        case CmdShowFreeMemory: ShowFreeMemory(); break;
    }
}

// Codes 127 to 153: directory, default extension, write the text, previous window.
void FilesAndWindowsGroup(uint8_t code) {
    switch (code) {
        case CmdChangeDir: ChangeDirCommand(); break;
        case CmdDefaultExt: DefaultExtCommand(); break;
        case CmdWriteTextAs: WriteTextAsCommand(); break;
        case CmdPreviousWindow: PreviousWindowCommand(); break;
    }
}

// clang-format on

// Is line part of a text that some window shows? Walks whole texts, so it is
// asked only after a command that freed a text.
bool LineShownSomewhere(LinePtr line) {
    WindowPtr shown = FindWindow(FirstWindow, [line](WindowPtr w) {
        for (LinePtr l = FirstLineOf(w); l; l = NextOf(l))
            if (l == line) return true;
        return false;
    });
    return bool(shown);
}

void RunHandler(uint8_t code) {
    if (code <= CmdGroupMotionLast)
        CharacterAndLineGroup(code);
    else if (code >= CmdGroupEndsFirst && code <= CmdGroupEndsLast)
        EndsAndGoToGroup(code);
    else if (code >= CmdGroupFindFirst && code <= CmdGroupFindLast)
        FindAndWriteGroup(code);
    else if (code >= CmdGroupOpenFirst && code <= CmdGroupOpenLast)
        OpenGroup(code);
    else if (code >= CmdGroupBlockFirst && code <= CmdGroupBlockLast)
        BlockAndMarkerGroup(code);
    else if (code >= CmdGroupInfoFirst && code <= CmdGroupInfoLast)
        InformationGroup(code);
    else if (code >= CmdGroupFilesFirst && code <= CmdGroupFilesLast)
        FilesAndWindowsGroup(code);
    else if (code == CmdHelp)
        HelpCommand();
    else if (code == CmdFollow)
        FollowCommand();
}

// While the main loop reads a file, a command whose result needs the whole
// text waits for it (the abort key stops the read, keeping what was read);
// one that opens or closes windows lets the read end first, so that files
// are read one after another. False: the command does not run (the wait was
// aborted before a command that would open a window).
bool LetReadingEnd(uint8_t code) {
    if (!ReadingOn()) return true;
    const bool ownText = CurrentWindow && ReadingText(TextOf(CurrentWindow));
    switch (code) {
        case CmdTextEnd:
        case CmdWriteTextAs:
            if (!ownText) return true;
            WaitForReading([] { return false; });
            FinishReading();
            return code == CmdTextEnd || !CommandAborted;
        case CmdCloseWindow:
            // The window's text is what was read so far.
            if (ownText) StopReading(false);
            return true;
        case CmdOpenFile:
        case CmdNextFile:
        case CmdHelp:
            WaitForReading([] { return false; });
            FinishReading();
            return !CommandAborted;
        default:
            return true;
    }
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
    if (LetReadingEnd(code)) RunHandler(code);
    // The cursor never rests inside a character or on a byte that shows nothing.
    if (CurrentWindow && CurrentWindow->CurLine) KeepCursorOnCell(CurrentWindow);

    ClearMessageLine();
    if (Following())
        ShowMessage(MessageText(MsgFollowing));
    else if (ReadingOn())
        ShowMessage(MessageText(MsgReading));
    CommandAborted = false;
    CommandFailed = false;
    AbortEnabled = false;
    // Once the program's own keys are used up, the names still waiting are counted.
    if (AnnounceWaiting && QueuedKeys == 0) ShowFilesWaiting();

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
