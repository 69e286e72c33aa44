// UTF-8 texts: the first byte from 0x80 up decides, wherever it lies, and the
// style belongs to the text (a second window on the same file shares it).
#include "files_fixture.h"
#include "platform/runtime.h"

namespace {

// One watch takes a text's pieces in order. Both flags stay false until a byte from 0x80 up
// decides, and later bytes don't change the answer. Every case runs twice: with OptionCp437 set
// the text is known as CP437 whatever its bytes are, even when it is empty.
TEST(Utf8Text, FirstByteFrom0x80Decides) {
    struct Case {
        const char* what;
        // A character cut by the end of a piece is carried into the next call: after "x\xc3" the
        // 'a' that opens the second piece breaks the sequence, so the text is CP437.
        std::vector<std::string> pieces;  // handed over one after another
        bool known, utf8;
    };
    // A lead byte alone settles nothing: "caf\xc3" ends with Known still false.
    const Case cases[] = {
        {"ASCII only", {"plain text\r\n", "more"}, false, false},
        {"two- and three-byte characters", {"caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve"}, true, true},
        {"a four-byte character", {"\xf0\x9f\x98\x80"}, true, true},
        {"CP437 box drawing", {"\xc9\xcd\xcd\xbb\r\n\xba  \xba"}, true, false},
        {"CP437 accented letters", {"caf\x82 na\x8bve"}, true, false},
        {"valid first, invalid after", {"caf\xc3\xa9 \xff"}, true, true},
        {"invalid first, valid after", {"caf\x82 \xc3\xa9"}, true, false},
        {"overlong form", {"\xc0\xaf \xc3\xa9"}, true, false},
        {"surrogate", {"\xed\xa0\x80 \xc3\xa9"}, true, false},
        {"past U+10FFFF", {"\xf4\x90\x80\x80"}, true, false},
        {"lead byte then a blank", {"\xc3 \xc3\xa9"}, true, false},
        {"ASCII piece, then UTF-8", {std::string(5000, 'a'), "caf\xc3\xa9"}, true, true},
        {"sequence split over three pieces", {"caf\xe2", "\x80", "\x94"}, true, true},
        {"four bytes split 2 + 2", {"\xf0\x9f", "\x98\x80"}, true, true},
        {"split, then not continued", {"x\xc3", "a\xc3\xa9"}, true, false},
        {"decided UTF-8 stays", {"\xc3\xa9", "\xff\xff"}, true, true},
        {"decided CP437 stays", {"\xff", "\xc3\xa9"}, true, false},
        {"cut at the end of the text", {"caf\xc3"}, false, false},
        {"empty", {""}, false, false},
    };
    for (const Case& c : cases) {
        for (bool cp437 : {false, true}) {
            StartViewer();
            // Set before the watch starts, and on both passes, so that the second pass does not
            // carry over into the next case.
            OptionCp437 = cp437;
            Utf8Watch w;
            StartUtf8Watch(w);
            for (const std::string& s : c.pieces)
                WatchUtf8(w, reinterpret_cast<const uint8_t*>(s.data()), int(s.size()));
            EXPECT_EQ(w.Known, cp437 || c.known) << c.what << (cp437 ? " with --cp437" : "");
            EXPECT_EQ(w.Utf8, !cp437 && c.utf8) << c.what << (cp437 ? " with --cp437" : "");
        }
    }
}

// Each line takes 102 bytes with its CR LF, which lets a caller place a character at a chosen
// offset.
std::string Lines100(int count) {
    std::string s;
    for (int i = 0; i < count; i++) s += std::string(100, 'a') + "\r\n";
    return s;
}

TEST(Utf8Text, TheReaderSetsTheStyleFromTheWholeText) {
    struct Case {
        const char* what;
        std::string bytes;
        bool utf8;
        bool cp437 = false;  // the run has --cp437
    };
    // 40 lines end at byte 4080: a character from byte 4096 on crosses the block boundary.
    const std::string toTheBoundary = Lines100(40) + std::string(15, 'b');
    // 4080 bytes and 15 letters make 4095, so a three-byte character has its first byte in one
    // block of 4096 and the other two in the next. ^Z ends a DOS text, so what follows it has no
    // say; in a Unix text it is an ordinary byte.
    const Case cases[] = {
        {"UTF-8", "caf\xc3\xa9\r\n", true},
        {"ASCII for 5000 bytes, then UTF-8", std::string(5000, 'a') + "caf\xc3\xa9\r\n", true},
        {"ASCII for 5000 bytes, then CP437, then UTF-8",
         std::string(5000, 'a') + "caf\x82 caf\xc3\xa9\r\n", false},
        {"UTF-8, then invalid after the first block",
         "\xc3\xa9" + std::string(5000, 'a') + "\xff\r\n", true},
        {"UTF-8 after a first line longer than a block",
         std::string(10000, 'a') + "\ncaf\xc3\xa9\n", true},
        {"a character across the block boundary", toTheBoundary + "\xe2\x80\x94\r\n", true},
        {"an unfinished one across the boundary", toTheBoundary + "\xe2\x80-\xc3\xa9\r\n", false},
        {"UTF-8 after the ^Z that ends a DOS text", "abc\r\n\x1a\xc3\xa9", false},
        {"UTF-8 after a ^Z in a Unix text", "abc\n\x1a\xc3\xa9\n", true},
        {"cut by the end of the file", "abc\r\n\xc3", false},
        {"CP437", "\xc9\xcd\xbb\r\n", false},
        {"UTF-8 with --cp437", std::string(5000, 'a') + "caf\xc3\xa9\r\n", false, true},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        StartViewer();
        OptionCp437 = c.cp437;
        PutFile("t.txt", c.bytes);
        HeadlessRun([] { OpenFile(Name("D:\\T.TXT")); });
        EXPECT_EQ(CurrentWindow->Utf8Text, c.utf8) << c.what;
    }
}

// Opening U.TXT again shares the text already loaded, hence the equal TextId and the same flag in
// both windows. The third window stays false, so the style is not one setting for all windows.
TEST(Utf8Text, WindowsOnOneFileShareTheStyle) {
    StartViewer();
    PutFile("u.txt", "na\xc3\xafve\r\n");
    PutFile("p.txt", "plain\r\n");
    HeadlessRun([] {
        OpenFile(Name("D:\\U.TXT"));
        // OpenFile is called without its command, so the test keeps the count of open files
        // itself.
        OpenFileCount = 1;
        SplitWindow(1);
        SelectWindow(2);
        OpenFile(Name("D:\\U.TXT"));
        OpenFileCount = 2;
        SplitWindow(2);
        SelectWindow(3);
        OpenFile(Name("D:\\P.TXT"));
    });
    ASSERT_EQ(WindowCount(), 3) << HeadlessScreenDump();
    EXPECT_TRUE(WindowByNumber(1)->Utf8Text);
    EXPECT_TRUE(WindowByNumber(2)->Utf8Text);
    EXPECT_EQ(WindowByNumber(2)->TextId, WindowByNumber(1)->TextId);
    EXPECT_FALSE(WindowByNumber(3)->Utf8Text);
}

}  // namespace
