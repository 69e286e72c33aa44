// The installation areas as an installer finds them in the executable, and the
// accessors that read them in memory.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "install/install.h"
#include "support/fixture.h"

namespace {

// These tests check the installation areas first as raw bytes in the executable file and then
// through the accessors that read them in memory. AreaInBinary finds an area by its marker text in
// an image of the file that is read once, and the tests compare the result with a length byte, the
// marker and the expected values. The last test writes to MainArea directly and then starts the
// viewer again, because the changed bytes are shared state.
std::string ReadBinary() {
    std::ifstream f(PELIX_BINARY, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<size_t> FindAll(const std::string& hay, const std::string& needle) {
    std::vector<size_t> at;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1))
        at.push_back(p);
    return at;
}

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    // Appending one char at a time keeps zero bytes, at which a string built from a C literal
    // would end.
    for (int x : b) s += char(x);
    return s;
}

// The area whose marker text is given: found exactly once, as a whole.
std::string AreaInBinary(const std::string& marker, size_t size) {
    static const std::string binary = ReadBinary();
    EXPECT_FALSE(binary.empty()) << "cannot read " << PELIX_BINARY;
    std::vector<size_t> at = FindAll(binary, marker);
    EXPECT_EQ(at.size(), 1u) << "\"" << marker << "\" must occur exactly once";
    // The area starts at the length byte just before its marker: a marker at 1000 gives an area
    // from 999. With no byte before it, or too few after it, the result is empty and the caller's
    // size assertion fails.
    if (at.empty() || at[0] == 0 || at[0] - 1 + size > binary.size()) return std::string();
    return binary.substr(at[0] - 1, size);
}

TEST(InstallationAreas, MainAreaInTheExecutable) {
    const std::string marker = "MAIN INSTALLATION AREA";
    std::string area = AreaInBinary(marker, MainAreaSize);
    ASSERT_EQ(area.size(), size_t(MainAreaSize));
    // The marker has 22 characters, so the whole area is 1 + 22 + 9 = 32 bytes.
    EXPECT_EQ(area, char(22) + marker + Bytes({0, 20, 0, 0, 0, 0, 0, 1, 1}));
}

TEST(InstallationAreas, ScreenAreaInTheExecutable) {
    const std::string marker = "SCREEN INSTALLATION AREA";
    std::string area = AreaInBinary(marker, ScreenAreaSize);
    ASSERT_EQ(area.size(), size_t(ScreenAreaSize));
    EXPECT_EQ(area, char(24) + marker + Bytes({0}) +
                        Bytes({0x07, 0x0F, 0x70, 0x07, 0x70, 0x07, 0x0F, 0x70, 0x0F, 0x0F, 0x0F,
                               0x01, 0x0F, 0x0F, 0x0F, 0x0F}) +
                        Bytes({0x1E, 0x17, 0x38, 0x0F, 0x4A, 0x70, 0x78, 0x1F, 0x71, 0x1F, 0x14,
                               0x7F, 0x15, 0x16, 0x1D, 0x1A}) +
                        Bytes({0, 0}));
}

TEST(InstallationAreas, KeyboardAreaHeaderInTheExecutable) {
    const std::string marker = "KEYBOARD INSTALLATION AREA";
    std::string area = AreaInBinary(marker, KeyboardAreaSize);
    ASSERT_EQ(area.size(), size_t(KeyboardAreaSize));
    // Only the header is compared: 1 length byte, 26 marker characters and 2 more bytes make 29.
    EXPECT_EQ(area.substr(0, 29), char(26) + marker + Bytes({0x00, 0x02}));
}

TEST(InstallationAreas, FieldsAreReadWhereTheyLie) {
    StartViewer();
    EXPECT_TRUE(DefaultExt().Empty());
    EXPECT_TRUE(InsertModeDefault());
    EXPECT_TRUE(AutoIndentDefault());
    EXPECT_EQ(NoSnow(), 1) << "set in memory on an EGA";

    MainArea[MainInsertModeOffset] = 0;
    MainArea[MainAutoIndentOffset] = 0;
    EXPECT_FALSE(InsertModeDefault());
    EXPECT_FALSE(AutoIndentDefault());

    SetDefaultExt(Str<3>("TXT"));
    EXPECT_TRUE(DefaultExt() == "TXT");
    EXPECT_EQ(MainArea[MainDefaultExtOffset], 3);
    SetDefaultExt(Str<3>("C"));
    EXPECT_TRUE(DefaultExt() == "C");
    // "TXT" had its X at this offset; "C" fills only the byte before it.
    EXPECT_EQ(MainArea[MainDefaultExtOffset + 2], 0) << "no rest of the longer extension";

    // A patched length byte never yields more than three characters.
    MainArea[MainDefaultExtOffset] = 200;
    EXPECT_EQ(DefaultExt().Length(), 3);

    StartViewer();
    EXPECT_TRUE(DefaultExt().Empty()) << "the fixture puts the shipped bytes back";
    EXPECT_TRUE(InsertModeDefault());
}

}  // namespace
