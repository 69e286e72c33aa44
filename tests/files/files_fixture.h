// tests/files/files_fixture.h: host files behind drive D:, error displays
// answered with Esc, and the lines of a window, for the file tests.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/dos.h"
#include "platform/standard_input.h"
#include "support/fixture.h"
#include "ui/ui.h"

inline std::string HostPath(const std::string& leaf) {
    return HeadlessStartDir() + "/" + leaf;
}

inline void PutFile(const std::string& leaf, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(HostPath(leaf)).parent_path());
    std::ofstream(HostPath(leaf), std::ios::binary) << bytes;
}

inline bool HasFile(const std::string& leaf) {
    return std::filesystem::exists(HostPath(leaf));
}

inline std::string GetFile(const std::string& leaf) {
    std::ifstream in(HostPath(leaf), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names of the entries of the start directory, sorted.
inline std::vector<std::string> StartDirEntries() {
    std::vector<std::string> v;
    for (const auto& e : std::filesystem::directory_iterator(HeadlessStartDir()))
        v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// A fresh directory for a start directory chosen before the machine starts;
// it goes when the test program ends, however it ends.
inline std::string FreshDir() {
    return HeadlessTempDir("pelix-files-");
}

inline NameStr Name(const std::string& s) {
    return Str<64>(s.c_str());
}

// One Esc for each of the next n waits for a key (error displays): it arrives
// only once the program waits, so the display's discarding cannot lose it.
inline void EscAtNextWaits(int n = 1) {
    for (int i = 0; i < n; i++) HeadlessTypeAfterPolls(1 << 30, Keys::Esc);
}
// Keys that arrive at the next wait after those scheduled before.
inline void KeysAtNextWait(const std::string& keys) {
    HeadlessTypeAfterPolls(1 << 30, keys);
}

// Row 1 without its trailing blanks: the message line or an error display.
inline std::string MessageLine() {
    std::string s = ScreenRow(1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
inline std::string ErrorLine(int n) {
    String t = MessageText(n);
    t.Append('-');
    t.Append(MessageText(MsgPressEsc));
    std::string s(t.View());
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The text of w's status line name, as stored.
inline std::string FileNameOf(WindowPtr w) {
    return std::string(w->FileName.View());
}

// A fresh viewer with its first window; D:\ is a fresh directory.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override { StartViewer(); }
    void TearDown() override {
        DosClearFaults();
        EXPECT_EQ(DosOpenHandles(), 0) << "a file handle was left open";
    }
};

// A pipe whose read end the viewer's standard input reads; the write end stays
// open until CloseWriter, so a test decides when the input ends.
struct Pipe {
    int Fd[2] = {-1, -1};
    Pipe() {
        EXPECT_EQ(pipe(Fd), 0);
        ServeStandardInput(Fd[0]);
    }
    void Write(const std::string& s) const {
        EXPECT_EQ(write(Fd[1], s.data(), s.size()), ssize_t(s.size()));
    }
    void CloseWriter() {
        if (Fd[1] >= 0) close(Fd[1]);
        Fd[1] = -1;
    }
    ~Pipe() {
        CloseWriter();
        close(Fd[0]);
    }
};
