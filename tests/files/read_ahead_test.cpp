// The read-ahead below DosRead: the exact bytes across its pieces and at the
// end of the file, then direct reads again; files it leaves alone; faults.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files_fixture.h"
#include "platform/dos_internal.h"
#include "platform/dos_read_ahead.h"

namespace {

// Bytes that differ from block to block, so a piece served twice or skipped shows.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = char((i * 7 + i / 4093) & 0xFF);
    return s;
}

uint16_t OpenForReading(const char* name) {
    uint16_t h = 0;
    EXPECT_EQ(DosOpen(name, DosReadOnly, &h), DosOk) << name;
    return h;
}

// Every byte up to the first empty read, in reads of `count`.
std::string ReadToEnd(uint16_t h, uint16_t count) {
    std::string s, buf(count, '\0');
    uint16_t got = 0;
    while (DosRead(h, buf.data(), count, &got) == DosOk && got > 0) s.append(buf.data(), got);
    return s;
}

using ReadAhead = FilesTest;

TEST_F(ReadAhead, ServesTheExactBytesAcrossItsPiecesAndAtTheEnd) {
    const uint32_t piece = 4096 + 3;
    const size_t sizes[] = {1,         4095,      4096,           piece - 1,        piece,
                            piece + 1, 3 * piece, 4 * piece + 17, 9 * piece + 4096, 40 * piece + 5};
    const uint16_t counts[] = {4096, 7, 5000};
    for (size_t size : sizes)
        for (uint16_t count : counts) {
            SCOPED_TRACE("file of " + std::to_string(size) + " bytes, reads of " +
                         std::to_string(count));
            DosReadAheadSetup(piece, 0);
            std::string bytes = Pattern(size);
            PutFile("t.bin", bytes);
            uint16_t h = OpenForReading("T.BIN");
            std::string head(count, '\0');
            uint16_t got = 0;
            ASSERT_EQ(DosRead(h, head.data(), count, &got), DosOk);
            EXPECT_EQ(got, std::min<size_t>(count, size));
            if (size > count) {
                EXPECT_EQ(DosReadAheadActive(), 1) << "read ahead until the end";
            }
            std::string all = head.substr(0, got) + ReadToEnd(h, count);
            EXPECT_TRUE(all == bytes) << "the bytes differ";
            EXPECT_EQ(DosReadAheadActive(), 0) << "the end of the file ends the read-ahead";
            // After the end the handle reads the host directly: what the file
            // gains is read on, as without the read-ahead.
            { std::ofstream(HostPath("t.bin"), std::ios::binary | std::ios::app) << "more"; }
            EXPECT_EQ(ReadToEnd(h, count), "more");
            EXPECT_EQ(DosClose(h), DosOk);
        }
}

// Bytes appended while the file is read ahead are read on whichever way they
// come: in the ring, whose buffers near the end may have been given back
// already, or directly after the piece that was the last one.
TEST_F(ReadAhead, AFileThatGrowsWhileItIsReadAheadReadsWhole) {
    const uint32_t piece = 4096;
    const std::string bytes = Pattern(40 * piece + 5), more = Pattern(20 * piece + 9).substr(7);
    for (size_t before : {size_t(26 * piece), size_t(40 * piece)}) {
        SCOPED_TRACE(std::to_string(before) + " bytes read before the file grows");
        DosReadAheadSetup(piece, 0);
        PutFile("t.bin", bytes);
        uint16_t h = OpenForReading("T.BIN");
        std::string got, buf(4096, '\0');
        uint16_t n = 0;
        while (got.size() < before && DosRead(h, buf.data(), 4096, &n) == DosOk && n > 0)
            got.append(buf.data(), n);
        { std::ofstream(HostPath("t.bin"), std::ios::binary | std::ios::app) << more; }
        got += ReadToEnd(h, 4096);
        EXPECT_TRUE(got == bytes + more) << "the bytes differ";
        EXPECT_EQ(DosClose(h), DosOk);
    }
}

TEST_F(ReadAhead, EmptyAndShortFilesAndDevicesAreReadDirectly) {
    DosReadAheadSetup(4096, 0);
    PutFile("empty.txt", "");
    uint16_t h = OpenForReading("EMPTY.TXT");
    EXPECT_EQ(ReadToEnd(h, 4096), "");
    EXPECT_EQ(DosReadAheadActive(), 0);
    EXPECT_EQ(DosClose(h), DosOk);

    // Below the size from which files are read ahead: plain reads.
    DosReadAheadSetup(4096, 1 << 20);
    PutFile("short.txt", Pattern(100000));
    h = OpenForReading("SHORT.TXT");
    std::string buf(4096, '\0');
    uint16_t got = 0;
    ASSERT_EQ(DosRead(h, buf.data(), 4096, &got), DosOk);
    EXPECT_EQ(got, 4096);
    EXPECT_EQ(DosReadAheadActive(), 0);
    EXPECT_TRUE(buf + ReadToEnd(h, 4096) == Pattern(100000));
    EXPECT_EQ(DosClose(h), DosOk);

    // A FIFO is a device: read as it comes, never ahead, never waiting.
    DosReadAheadSetup(4096, 0);
    std::string fifo = HostPath("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = -1;
    h = OpenForReading("PIPE");
    writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "abc", 3), 3);
    EXPECT_EQ(ReadToEnd(h, 4096), "abc");
    EXPECT_EQ(DosReadAheadActive(), 0);
    close(writer);
    EXPECT_EQ(DosClose(h), DosOk);
    unlink(fifo.c_str());

    // A file open for writing too is read directly.
    PutFile("rw.txt", Pattern(50000));
    ASSERT_EQ(DosOpen("RW.TXT", DosReadWrite, &h), DosOk);
    EXPECT_TRUE(ReadToEnd(h, 4096) == Pattern(50000));
    EXPECT_EQ(DosReadAheadActive(), 0);
    EXPECT_EQ(DosClose(h), DosOk);
}

TEST_F(ReadAhead, FaultsAndClosingMidFile) {
    const std::string bytes = Pattern(40000);
    PutFile("t.bin", bytes);
    DosReadAheadSetup(5000, 0);
    // An injected fault fails its call only: no byte is lost or repeated.
    uint16_t h = OpenForReading("T.BIN");
    DosFailNext(DosCall::Read, 3, DosReadFault);
    std::string got, buf(4096, '\0');
    uint16_t n = 0;
    int faults = 0;
    for (;;) {
        uint8_t err = DosRead(h, buf.data(), 4096, &n);
        if (err) {
            EXPECT_EQ(err, DosReadFault);
            EXPECT_EQ(n, 0);
            faults++;
            continue;
        }
        if (n == 0) break;
        got.append(buf.data(), n);
    }
    EXPECT_EQ(faults, 1);
    EXPECT_TRUE(got == bytes);
    EXPECT_EQ(DosClose(h), DosOk);

    // Closed part way: the read-ahead ends; the file reads whole again.
    h = OpenForReading("T.BIN");
    ASSERT_EQ(DosRead(h, buf.data(), 4096, &n), DosOk);
    EXPECT_EQ(DosReadAheadActive(), 1);
    EXPECT_EQ(DosClose(h), DosOk);
    EXPECT_EQ(DosReadAheadActive(), 0);
    h = OpenForReading("T.BIN");
    EXPECT_TRUE(ReadToEnd(h, 4096) == bytes);
    EXPECT_EQ(DosClose(h), DosOk);

    // Left open when the machine is reset: the read-ahead goes with the handle.
    h = OpenForReading("T.BIN");
    ASSERT_EQ(DosRead(h, buf.data(), 4096, &n), DosOk);
    EXPECT_EQ(DosReadAheadActive(), 1);
    DosCloseAllHandles();
    EXPECT_EQ(DosReadAheadActive(), 0);
    EXPECT_EQ(DosOpenHandles(), 0);
}

}  // namespace
