// UTF-8 texts: which first blocks make one, and that the style belongs to the
// text (a second window on the same file shares it).
#include "files_fixture.h"
#include "platform/runtime.h"

namespace {

TEST(Utf8Text, FirstBlockDecides) {
    struct Case {
        const char* what;
        std::string bytes;
        // When true, an unfinished character at the very end is accepted, as its remaining bytes
        // may come with the next block.
        bool cut;  // the block ends inside the file
        bool utf8;
    };
    // With two bytes added it makes a full block of 4096, ending inside a three-byte character.
    const std::string block = std::string(4094, 'a');
    // At least one complete multi-byte character is required, and a single invalid byte anywhere
    // refuses the text. So plain ASCII is not marked, nor is a block whose only such character is
    // cut off. The overlong and surrogate rows also hold a valid character, so only the bad form
    // can be the reason for refusing them.
    const Case cases[] = {
        {"ASCII only", "plain text\r\n", false, false},
        {"two- and three-byte characters", "caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve\r\n", false,
         true},
        {"a four-byte character", "\xf0\x9f\x98\x80", false, true},
        {"CP437 box drawing", "\xc9\xcd\xcd\xbb\r\n\xba  \xba\r\n", false, false},
        {"CP437 accented letters", "caf\x82 na\x8bve\r\n", false, false},
        {"one invalid byte among UTF-8", "caf\xc3\xa9 \xff", false, false},
        {"overlong form", "\xc0\xaf \xc3\xa9", false, false},
        {"surrogate", "\xed\xa0\x80 \xc3\xa9", false, false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false, false},
        {"unfinished at the end of the file", "caf\xc3\xa9 \xc3", false, false},
        {"cut by the end of the block", "caf\xc3\xa9" + block.substr(5) + "\xe2\x80", true, true},
        {"only a cut sequence", block + "\xe2\x80", true, false},
        {"empty", "", false, false},
    };
    for (const Case& c : cases) {
        StartViewer();
        EXPECT_EQ(IsUtf8Text(reinterpret_cast<const uint8_t*>(c.bytes.data()), int(c.bytes.size()),
                             c.cut),
                  c.utf8)
            << c.what;
        // The option overrules the bytes, so even the valid rows must now be refused. It has to be
        // off again after the next StartViewer, as each round checks first without it.
        OptionCp437 = true;
        EXPECT_FALSE(IsUtf8Text(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                int(c.bytes.size()), c.cut))
            << c.what << " with --cp437";
    }
}

TEST(Utf8Text, TheReaderSetsTheStyleFromTheFirstBlock) {
    struct Case {
        const char* what;
        std::string bytes;
        bool utf8;
    };
    // With 5000 letters the bytes that follow lie beyond the first 4096, and the style is not
    // revised for them in either direction.
    const Case cases[] = {
        {"UTF-8", "caf\xc3\xa9\r\n", true},
        {"UTF-8 only after the first block", std::string(5000, 'a') + "\xc3\xa9\r\n", false},
        {"invalid after the first block", "\xc3\xa9" + std::string(5000, 'a') + "\xff\r\n", true},
        {"CP437", "\xc9\xcd\xbb\r\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        StartViewer();
        PutFile("t.txt", c.bytes);
        HeadlessRun([] { OpenFile(Name("D:\\T.TXT")); });
        EXPECT_EQ(CurrentWindow->Utf8Text, c.utf8) << c.what;
    }
}

TEST(Utf8Text, WindowsOnOneFileShareTheStyle) {
    StartViewer();
    PutFile("u.txt", "na\xc3\xafve\r\n");
    PutFile("p.txt", "plain\r\n");
    HeadlessRun([] {
        OpenFile(Name("D:\\U.TXT"));
        // OpenFile is called without its command here, so the test keeps the count of opened files
        // itself before each split.
        OpenFileCount = 1;
        SplitWindow(1);
        SelectWindow(2);
        OpenFile(Name("D:\\U.TXT"));
        OpenFileCount = 2;
        SplitWindow(2);
        SelectWindow(3);
        OpenFile(Name("D:\\P.TXT"));
    });
    // Asserted, not expected, because the lines below follow the pointers of windows 2 and 3.
    ASSERT_EQ(WindowCount(), 3) << HeadlessScreenDump();
    EXPECT_TRUE(WindowByNumber(1)->Utf8Text);
    EXPECT_TRUE(WindowByNumber(2)->Utf8Text);
    EXPECT_EQ(WindowByNumber(2)->TextId, WindowByNumber(1)->TextId);
    // Being next to UTF-8 windows must not matter: the third window has a text of its own, pure
    // ASCII.
    EXPECT_FALSE(WindowByNumber(3)->Utf8Text);
}

}  // namespace
