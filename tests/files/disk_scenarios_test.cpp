// Sessions that must leave the disk as the user left it: links, files that
// shorten alike, block devices, FIFOs, host files named like devices, names
// too long for DOS. Each checks what the user saw and what is on the disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "files_fixture.h"
#include "main/main.h"
#include "platform/runtime.h"
#include "text/text_store.h"

namespace {

// Every entry of the start directory with its contents ("-> target" for a link).
std::map<std::string, std::string> Disk() {
    std::map<std::string, std::string> m;
    for (const auto& e : std::filesystem::directory_iterator(HeadlessStartDir())) {
        std::string leaf = e.path().filename().string();
        if (e.is_symlink())
            m[leaf] = "-> " + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            m[leaf] = GetFile(leaf);
        else
            m[leaf] = "<other>";
    }
    return m;
}

void WriteTextAs(const std::string& typed) {
    HeadlessType(typed + "\r");
    HeadlessRun([] { WriteTextAsCommand(); });
}

TEST(DiskScenarios, ViewingADanglingLinkChangesNothing) {
    StartViewer();
    ASSERT_EQ(symlink(HostPath("newtarget.txt").c_str(), HostPath("dangle.txt").c_str()), 0);
    const auto before = Disk();
    EscAtNextWaits();
    HeadlessType("dangle.txt\r");
    HeadlessRun([] { OpenFileCommand(); });
    EXPECT_EQ(MessageLine(), ErrorLine(5));
    EXPECT_TRUE(CommandFailed);
    EXPECT_EQ(Disk(), before);
    EXPECT_FALSE(HasFile("newtarget.txt"));

    // A link to a file shows the file, and a new name still leaves nothing.
    StartViewer();
    PutFile("newtarget.txt", "target\r\n");
    ASSERT_EQ(symlink(HostPath("newtarget.txt").c_str(), HostPath("dangle.txt").c_str()), 0);
    HeadlessType("dangle.txt\r");
    HeadlessRun([] { OpenFileCommand(); });
    EXPECT_FALSE(CommandFailed);
    EXPECT_EQ(TextLines(CurrentWindow), (std::vector<std::string>{"target", ""}));
    HeadlessType("newname.txt\r");
    HeadlessRun([] { OpenFileCommand(); });
    EXPECT_FALSE(CommandFailed);
    EXPECT_EQ(StartDirEntries(), (std::vector<std::string>{"dangle.txt", "newtarget.txt"}));
}

TEST(DiskScenarios, FilesThatShortenAlikeAreNeverWrittenForEachOther) {
    StartViewer();
    PutFile("logfile-2024.txt", "2024");
    PutFile("logfile-2025.txt", "2025");
    PutFile("report_v1.txt", "report");
    PutFile("report_very_old.bak", "old report");
    SetText(CurrentWindow, {"text"});
    auto expect = Disk();

    // Two files shorten to LOGFILE-.TXT: it names neither, so no question is
    // asked and a file of that name is made.
    WriteTextAs("logfile-2024.txt");
    EXPECT_FALSE(CommandFailed);
    expect["logfile-.txt"] = "text\x1a";
    EXPECT_EQ(Disk(), expect);

    // report_v1.txt is found for the question, but its backup REPORT_V.BAK
    // only shortens like report_very_old.bak: that is not deleted, and with no
    // backup made the write does not go ahead (error 104).
    EscAtNextWaits();
    WriteTextAs("report_v1.txt\ry");
    EXPECT_EQ(MessageLine(), ErrorLine(104));
    EXPECT_EQ(Disk(), expect);

    // Typed as its alias, report_v1.txt is found for writing too; its backup
    // name REPORT~1.BAK is only the alias of report_very_old.bak, which must
    // not be replaced by a backup of another file.
    CommandFailed = false;
    EscAtNextWaits();
    WriteTextAs("REPORT~1.TXT\ry");
    EXPECT_EQ(MessageLine(), ErrorLine(104));
    EXPECT_EQ(Disk(), expect);

    // Each file can be viewed under its own DOS name.
    for (const char* name : {"D:\\LOGFIL~1.TXT", "D:\\LOGFIL~2.TXT"}) {
        CommandFailed = false;
        NameStr n = Name(name);
        HeadlessRun([&] { OpenFile(n); });
        EXPECT_FALSE(CommandFailed) << name;
    }
    // Each read went in at the cursor, in front of the text.
    EXPECT_EQ(TextLines(CurrentWindow), (std::vector<std::string>{"2025", "2024", "text"}));
}

TEST(DiskScenarios, ABlockDeviceIsNeverWritten) {
    StartViewer();
    if (mknod(HostPath("disk").c_str(), S_IFBLK | 0600, makedev(240, 77)) != 0)
        GTEST_SKIP() << "cannot make a block device node here";
    SetText(CurrentWindow, {"text"});
    EscAtNextWaits();
    WriteTextAs("disk");  // a device: no question, no backup
    EXPECT_EQ(MessageLine(), ErrorLine(128));
    EXPECT_TRUE(CommandFailed);
    struct stat st;
    ASSERT_EQ(lstat(HostPath("disk").c_str(), &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
    EXPECT_EQ(StartDirEntries(), std::vector<std::string>{"disk"});
}

TEST(DiskScenarios, AFifoWithALiveReaderGetsTheWholeText) {
    StartViewer();
    ASSERT_EQ(mkfifo(HostPath("pipe").c_str(), 0644), 0);
    int reader = open(HostPath("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::vector<std::string> lines;
    std::string whole;
    for (int i = 0; i < 4000; i++) {
        lines.push_back(std::string(60, char('a' + i % 26)));
        whole += lines.back() + (i + 1 < 4000 ? "\r\n" : "");
    }
    SetText(CurrentWindow, lines);
    std::string got;
    std::thread slow([&] {
        fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK);
        char buf[4096];
        usleep(100 * 1000);  // the pipe fills up first
        for (ssize_t r; (r = read(reader, buf, sizeof buf)) > 0;) got.append(buf, size_t(r));
    });
    WriteTextAs("pipe");
    EXPECT_FALSE(CommandFailed) << MessageLine();
    slow.join();  // the viewer closed its end: the reader sees the end
    close(reader);
    EXPECT_EQ(got.size(), whole.size());
    EXPECT_TRUE(got == whole);
}

TEST(DiskScenarios, HostFilesNamedLikeDevicesAreThoseFiles) {
    for (const char* host : {"nul.txt", "con.log", "aux.c", "prn.txt"}) {
        StartViewer();
        PutFile(host, std::string("in ") + host + "\r\n");
        std::string dos = "D:\\" + std::string(host);
        for (char& c : dos) c = char(std::toupper(uint8_t(c)));
        NameStr n = Name(dos);
        HeadlessRun([&] { OpenFile(n); });
        EXPECT_FALSE(CommandFailed) << host << ": " << MessageLine();
        EXPECT_EQ(TextLines(CurrentWindow),
                  (std::vector<std::string>{"in " + std::string(host), ""}));
        // A block written onto it reaches the file, as to any file.
        SetText(CurrentWindow, {"new", ""});
        BlockBegin = {LineAt(CurrentWindow, 1), 1};
        BlockEnd = {LineAt(CurrentWindow, 2), 1};
        HeadlessRun([&] { WriteBlock(n); });
        EXPECT_FALSE(CommandFailed) << host;
        EXPECT_EQ(GetFile(host), "new\r\n\x1a") << host;
        ClearPos(BlockBegin);
        ClearPos(BlockEnd);
    }
}

TEST(DiskScenarios, ANameTooLongForDosIsRefusedNotCut) {
    StartViewer();
    // D:\ and 60 characters of directories: no file name fits after them.
    std::string deep = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/gggggg";
    std::filesystem::create_directories(HostPath(deep));
    HeadlessRun([] {
        ChangeDir(Name("D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGG"));
    });
    ASSERT_FALSE(CommandFailed);
    SetText(CurrentWindow, {"text"});
    EscAtNextWaits();
    WriteTextAs("report");
    EXPECT_EQ(MessageLine(), ErrorLine(3));
    EXPECT_TRUE(CommandFailed);
    EscAtNextWaits();
    HeadlessType("f\r");
    HeadlessRun([] { OpenFileCommand(); });
    EXPECT_EQ(MessageLine(), ErrorLine(3));
    EXPECT_TRUE(CommandFailed);
    EXPECT_EQ(FileNameOf(CurrentWindow), "NONAME");
    size_t entries = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(HeadlessStartDir()))
        entries += e.is_directory() ? 0 : 1;
    EXPECT_EQ(entries, 0u);
}

}  // namespace

namespace {

// A command-line name whose DOS form fits 64 characters but not the open
// prompt's field reaches the file whole: it is handed to the prompt, not typed.
TEST(DiskScenarios, ACommandLineNameLongerThanTheOpenFieldOpensWhole) {
    std::string dir = FreshDir();
    std::string rel = "aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffff";
    std::filesystem::create_directories(dir + "/" + rel);
    std::ofstream(dir + "/" + rel + "/xyz.txt") << "deep\r\n";
    std::ofstream(dir + "/" + rel + "/xy.txt") << "cut\r\n";
    HeadlessOptions m;
    m.StartDir = dir;
    HeadlessReset(m);
    std::string arg = dir + "/" + rel + "/xyz.txt";
    const char* argv[] = {arg.c_str()};
    ASSERT_TRUE(RuntimeSetParams(1, argv));
    ASSERT_EQ(std::string(ParamStr(1)).size(), 60u);
    HeadlessRun([] {
        StartUp();
        CreateFirstWindow();
        QueueCommandLine();
        MainLoop();
    });
    EXPECT_FALSE(ExitRequested);
    EXPECT_EQ(FileNameOf(CurrentWindow), ParamStr(1));
    EXPECT_EQ(TextLines(CurrentWindow)[0], "deep");
}

}  // namespace
