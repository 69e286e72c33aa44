// Fuzz target: random file contents through the open path and the reader.
//
// The first byte picks the heap (small ones make line memory run out part way)
// and whether the file is opened into the empty first window or read into the
// middle of a text already there; the rest is the file. Checked: the store's
// invariants, no handle left open, the heap back to its start once the texts
// are freed, and, when nothing ran out, the lines against a plain model of the
// file format (a Unix text when the first LF has no CR before it: LF ends a
// line, trailing blanks are characters, and a whole text opened is written
// back as the very file; else CR LF ends a line, the first ^Z ends the text
// and trailing blanks are not counted; longer lines cut into pieces of 998,
// one line in a Unix text).
#include "fuzz_support.h"

namespace {

// The first line end decides: an LF with no CR before it makes a Unix text.
bool ModelUnixText(const std::string& bytes) {
    size_t lf = bytes.find('\n');
    return lf != std::string::npos && !(lf > 0 && bytes[lf - 1] == '\r');
}

std::vector<std::string> ModelLines(const std::string& bytes) {
    const bool unixText = ModelUnixText(bytes);
    const std::string lineEnd = unixText ? "\n" : "\r\n";
    std::string s = unixText ? bytes : bytes.substr(0, bytes.find('\x1a'));
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t crlf = s.find(lineEnd, i);
        size_t end = crlf == std::string::npos ? s.size() : crlf;
        if (end - i > size_t(MaxLoadedLine)) {
            out.push_back(s.substr(i, size_t(MaxLoadedLine)));
            i += size_t(MaxLoadedLine);
            continue;
        }
        out.push_back(s.substr(i, end - i));
        i = crlf == std::string::npos ? s.size() : crlf + lineEnd.size();
    }
    if (!unixText)
        for (std::string& l : out)
            while (!l.empty() && l.back() == ' ') l.pop_back();
    return out;
}

// The number of lines of the model's Unix text: LF ends one, and the text
// after the last LF is one more.
int32_t ModelUnixLines(const std::string& bytes) {
    return int32_t(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
}

std::vector<std::string> TextLines(WindowPtr w) {
    std::vector<std::string> v;
    for (LinePtr l = FirstLineOf(w); l; l = NextOf(l))
        v.push_back(
            std::string(reinterpret_cast<const char*>(&LineBytes(l)[1]), size_t(TextLength(l))));
    return v;
}

// A line for a failure message: its length and printable ASCII.
std::string Shown(const std::string& l) {
    std::string s = std::to_string(l.size()) + " bytes \"";
    for (char c : l.substr(0, 120)) s += (c >= 0x20 && c < 0x7F) ? c : '.';
    return s + (l.size() > 120 ? "...\"" : "\"");
}

// A text of a few lines, cursor on the second line at column c.
void PutLines(int c) {
    WindowPtr w = CurrentWindow;
    LinePtr first = w->CurLine;
    const char* texts[] = {"alpha", "beta gamma", "delta"};
    LinePtr prev = first;
    for (int i = 0; i < 3; i++) {
        int n = int(std::strlen(texts[i]));
        LinePtr l = i == 0 ? first : NewLine(n);
        if (!l || !GrowLine(l, n)) fuzz::Fail("cannot build the starting text");
        std::memcpy(&LineBytes(l)[1], texts[i], size_t(n));
        if (i > 0) {
            LinkAfter(prev, l);
            prev = l;
        }
    }
    w->CurLine = NextOf(first);
    w->CursorRow = 2;
    w->CursorCol = int16_t(c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const uint32_t heaps[] = {64u << 10, 256u << 10, 16u << 20, 16u << 20};
    const uint8_t mode = data[0];
    const uint32_t heap = heaps[mode & 3];
    const bool intoText = (mode & 4) != 0;
    const int col = 1 + (mode >> 3);  // 1 to 32: inside, at the end of or past a line
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    fuzz::ResetSandbox({{"input.txt", bytes}});
    fuzz::StartViewer(heap);
    uint64_t heapAtStart = HeapRoomMeasure().TotalFree;
    if (intoText) PutLines(col);
    // Error displays (out of memory) wait for Esc.
    fuzz::EscapesAtWaits(4);
    HeadlessEnd end = HeadlessRun([&] {
        NameStr name = Str<64>("D:\\INPUT.TXT");
        if (intoText) {
            ReadFileIntoText(name);
        } else {
            OpenFile(name);
        }
    });
    fuzz::Check(end == HeadlessEnd::Returned, "the reader did not return");
    fuzz::CheckStore("after reading");
    fuzz::Check(DosOpenHandles() == 0, "the reader left its file open");
    fuzz::Check(HeapReserve == 4000, "the reading reserve was not put back");
    fuzz::Check(!ExactLineSize, "line sizing still exact after reading");
    fuzz::Check(CurrentWindow->CurLine ==
                    (intoText ? NextOf(FirstLineOf(CurrentWindow)) : FirstLineOf(CurrentWindow)),
                "the cursor did not go back to where reading started");

    // Enough heap for everything: the lines must be exactly the file's.
    if (heap >= (16u << 20) && heapAtStart > 40 * bytes.size() + 100000) {
        std::vector<std::string> want = ModelLines(bytes);
        // The line at the cursor is opened: it stays two lines when the file
        // gave none, else the first file line joins its first half.
        if (want.empty()) want.push_back("");
        std::vector<std::string> got = TextLines(CurrentWindow);
        fuzz::Check(CurrentWindow->UnixText == ModelUnixText(bytes),
                    "the text's line-end style differs from its first line end's");
        if (intoText) {
            // "beta gamma" split at the column: the file's lines go in between.
            std::string b = "beta gamma";
            size_t cut = size_t(col - 1) < b.size() ? size_t(col - 1) : b.size();
            std::string head = b.substr(0, cut), tail = b.substr(cut);
            // A cursor past the line's end joins the file's first line there.
            head.resize(size_t(col - 1) > head.size() ? size_t(col - 1) : head.size(), ' ');
            // A join that would pass the longest line is not made (error 41).
            // The joined line keeps the blanks up to the join in a Unix text.
            const bool unixText = ModelUnixText(bytes);
            if (head.size() + want.front().size() > size_t(MaxLineChars)) {
                while (!head.empty() && head.back() == ' ') head.pop_back();
                want.insert(want.begin(), head);
            } else {
                want.front() = head + want.front();
                if (!unixText)
                    while (!want.front().empty() && want.front().back() == ' ')
                        want.front().pop_back();
            }
            want.push_back(tail);
            want.insert(want.begin(), "alpha");
            want.push_back("delta");
        } else {
            want.push_back("");
        }
        if (got != want) {
            size_t i = 0;
            while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
            fuzz::Fail("lines differ from the file: " + std::to_string(got.size()) + " read, " +
                       std::to_string(want.size()) + " expected; first difference at line " +
                       std::to_string(i + 1) + ": read " +
                       (i < got.size() ? Shown(got[i]) : "nothing") + ", expected " +
                       (i < want.size() ? Shown(want[i]) : "nothing"));
        }
    }

    // A whole Unix text: its lines are the file's, and it is written back as the file.
    if (heap >= (16u << 20) && heapAtStart > 40 * bytes.size() + 100000 && !intoText &&
        CurrentWindow->UnixText) {
        fuzz::Check(TextOf(CurrentWindow)->LineCount == ModelUnixLines(bytes),
                    "the text's line count differs from the file's");
        HeadlessRun([] { WriteText(Str<64>("D:\\OUTPUT.TXT")); });
        fuzz::Check(!CommandFailed, "writing the text back failed");
        fuzz::Check(fuzz::ReadHostFile(fuzz::TheSandbox().Start + "/output.txt") == bytes,
                    "the text written back differs from the file");
    }

    fuzz::FreeAllTextsAndCheckHeap();
    fuzz::CheckOutsideUntouched();
    return 0;
}
