// A short name is its own short form: shortening twice changes nothing, also
// for names that end in dots.
#include <gtest/gtest.h>

#include "platform/dos.h"

namespace {

TEST(DosShortNameForm, IsStableAndDropsTrailingDots) {
    struct Case {
        const char* host;
        const char* shortName;
    } cases[] = {
        {"a.bcdef.", "A.BCD"},
        {"a..", "A"},
        {"readme.", "README"},
        {"notes.txt", "NOTES.TXT"},
        {"Long File Name.text", "LONGFILE.TEX"},
        {"x.y.z", "X.Y.Z"},
        {"archive.tar.gz", "ARCHIVE..GZ"},
    };
    for (const Case& c : cases) {
        std::string once = DosShortName(c.host);
        EXPECT_EQ(once, c.shortName) << c.host;
        EXPECT_EQ(DosShortName(once), once) << c.host;
    }
}

}  // namespace
