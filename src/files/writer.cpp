// files/writer.cpp: writing the whole text or the block to a file, the .BAK
// copy of an overwritten target, and closing windows.
//
// Output is gathered in IoBuffer[1..4096]: before a line's characters are
// added, the gathered bytes are written out if the line would take them past
// 4094, so a CR LF always fits after it. A DOS text's lines are written
// without trailing blanks, joined by CR LF, and a file (not a device) ends with
// one ^Z. A Unix text's lines are written as the text keeps them (TextLength,
// trailing blanks included), joined by LF, with no ^Z; the pieces of one line
// are written one after the other, with no line end between them, so a text
// read from a file is written back byte for byte. A write given
// up part way (an error, the abort key) is discarded: the target stays as it
// was.
#include <cstring>

#include "files/files.h"
#include "input/input.h"
#include "install/install.h"
#include "platform/control_chars.h"
#include "ui/ui.h"

constexpr int GatherLimit = IoBufferSize - 2;

// One write: the file, the number of bytes gathered in IoBuffer, and the
// style of the text written.
struct Output {
    FileRec File;
    int Used;
    bool UnixText;
};

// While a pipe's reader is awaited the message line says so, and how to
// stop; " Working" again once it takes the text.
static void ShowReaderWait(bool waiting) {
    if (!waiting) {
        ShowWorking();
        return;
    }
    String s = MessageText(MsgReaderWait);
    if (AbortKey >= 1 && AbortKey <= 0x1F) {
        s.Append("- ^");
        s.Append(uint8_t('@' + AbortKey));
        s.Append(MessageText(MsgAborts));
    }
    ShowMessage(s);
}

// Create the target (an existing file is truncated) with nothing gathered yet;
// false after the I/O error was shown. Until Finish, a write that waits for a
// pipe's reader is told on the message line.
static bool Create(Output& out, const NameStr& name) {
    AssignName(out.File, name);
    out.Used = 0;
    out.UnixText = CurrentWindow->UnixText;
    Rewrite(out.File);
    if (ReportIoStatus()) return false;
    DosSetWaitNotice(ShowReaderWait);
    return true;
}

// Write the gathered bytes; failure shows as CommandFailed.
static void Flush(Output& out) {
    if (out.Used > 0) WriteBlockChecked(out.File, &IoBuffer[1], uint16_t(out.Used));
    out.Used = 0;
}

// Make room for count more bytes plus a CR LF. False when a write failed.
static bool Room(Output& out, int count) {
    if (out.Used + count > GatherLimit) Flush(out);
    return !CommandFailed;
}

static void AddLineEnd(Output& out) {
    if (out.UnixText) {
        IoBuffer[++out.Used] = LF;
        return;
    }
    IoBuffer[out.Used + 1] = CR;
    IoBuffer[out.Used + 2] = LF;
    out.Used += 2;
}

// The last block and, for a file of a DOS text, the ^Z; then close and check.
static void Finish(Output& out, bool complete, bool device) {
    // A block walk that ran off the end of the text may have filled the buffer.
    if (complete && !device && out.Used == IoBufferSize) Flush(out);
    if (complete && !CommandFailed) {
        if (!device && !out.UnixText) IoBuffer[++out.Used] = CtrlZ;
        Flush(out);
    }
    DosSetWaitNotice(nullptr);
    if (complete && !CommandFailed)
        Close(out.File);
    else
        CloseDiscarding(out.File);
    ReportIoStatus();
}

// The name with its extension replaced by BAK (or BAK added). False when that
// name does not fit in a name: cut, it would name some other file.
static bool BackupName(const NameStr& name, NameStr& bak) {
    int d = 0;
    int keep = HasExtension(name, &d) ? d : name.Len + 1;
    bak = name;
    bak.SetLength(keep - 1);
    if (keep + 3 > int(sizeof bak.Ch)) return false;
    bak.Append('.');
    bak.Append("BAK");
    return true;
}

// Asks before replacing an existing file; on success every window on the
// text takes the new name.
void WriteTextAsCommand() {
    NameStr last;
    last.Clear();
    NameStr name = AskFileName(MessageText(MsgWriteTextPrompt), DefaultExt(), true, last);
    if (CommandAborted || name.Empty()) return;
    if (FileExists(name) && !AskYesNo(MessageText(MsgOverwrite))) return;
    WriteText(name);
    if (CommandFailed) return;
    int16_t id = CurrentWindow->TextId;
    ForEachWindow(FirstWindow, [id, &name](WindowPtr v) {
        if (v->TextId == id) v->FileName = name;
    });
}

// An existing target first has its backup asked for, which the close makes
// as the whole new text takes the target's name. A write stopped by the abort
// key or an error leaves the target and its older backup as they were.
void WriteText(const NameStr& name) {
    AbortEnabled = true;
    ShowWorking();
    if (FileExists(name)) {
        MakeBackup(name);
        if (CommandFailed) return;
    }
    bool device = IsDevice(name);
    Output out;
    if (!Create(out, name)) return;
    LinePtr line = FirstLineOf(CurrentWindow);
    while (line) {
        PollKeyboard();
        if (CommandAborted) break;
        int len = TextLength(line);
        if (!Room(out, len)) break;
        std::memcpy(&IoBuffer[out.Used + 1], &LineBytes(line)[1], size_t(len));
        out.Used += len;
        bool ends = !Continues(line);
        line = NextOf(line);
        if (line && ends) AddLineEnd(out);
    }
    Finish(out, !line && !CommandFailed && !CommandAborted, device);
}

// The backup will hold the target's present content under its backup name,
// taken when the new text takes the target's (an old backup is replaced in
// that step), so a write that fails leaves the old one in place. A target
// that is its own backup name (extension BAK) gets no backup. Error 104 (no
// backup can be made, or no backup name fits).
void MakeBackup(const NameStr& name) {
    NameStr bak;
    if (!BackupName(name, bak)) {
        ShowError(ErrBackup);
        return;
    }
    if (bak == name) return;
    FileRec f;
    AssignName(f, name);
    BackupFile(f, bak.Ch, bak.Len);
    if (IoStatus() != 0) ShowError(ErrBackup);
}

// No backup, and the text keeps its name.
void WriteBlockCommand() {
    if (NoBlock()) {
        ShowError(ErrNoBlock);
        return;
    }
    NameStr name = AskFileName(MessageText(MsgWriteBlockPrompt), DefaultExt(), true, LastBlockName);
    if (CommandAborted || name.Empty()) return;
    if (FileExists(name) && !AskYesNo(MessageText(MsgOverwrite))) return;
    WriteBlock(name);
}

// The first line from BlockBegin.Col, the lines between whole, the last line
// up to the column before BlockEnd.Col; in a DOS text padded with blanks where
// the line is shorter, in a Unix text only the bytes the line has there (and
// no line end between the pieces of one line). A walk that reaches the end of
// the text writes every line.
void WriteBlock(const NameStr& name) {
    ShowWorking();
    bool device = IsDevice(name);
    Output out;
    if (!Create(out, name)) return;
    LinePtr line = BlockBegin.Line;
    while (line) {
        PollKeyboard();
        if (CommandAborted) break;
        int from = line == BlockBegin.Line ? BlockBegin.Col : 1;
        int to = line == BlockEnd.Line ? BlockEnd.Col - 1 : TextLength(line);
        if (out.UnixText && to > TextLength(line)) to = TextLength(line);
        if (from < 1) from = 1;
        if (to > MaxLineChars) to = MaxLineChars;
        int count = to - from + 1;
        if (!Room(out, count)) break;
        if (count > 0) {
            uint8_t* dst = &IoBuffer[out.Used + 1];
            int stored = CapacityOf(line) - from + 1;
            if (stored > count) stored = count;
            if (stored > 0)
                std::memcpy(dst, &LineBytes(line)[from], size_t(stored));
            else
                stored = 0;
            std::memset(dst + stored, BlankChar, size_t(count - stored));
            out.Used += count;
        }
        if (line == BlockEnd.Line) {
            line = LinePtr();
            break;
        }
        bool ends = !Continues(line);
        line = NextOf(line);
        if (ends) AddLineEnd(out);
    }
    Finish(out, !line && !CommandFailed && !CommandAborted, device);
}

// Closing the last window ends the program; otherwise the window above (for
// the top window, the bottom one) becomes current.
void CloseWindowCommand() {
    ShowWorking();
    if (OpenFileCount <= 1) {
        ExitRequested = true;
        return;
    }
    CurrentWindow = CurrentWindow->Prev;
    CloseWindow(uint8_t(CurrentWindowNumber() + 1));
    OpenFileCount--;
}
