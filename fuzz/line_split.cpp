// Fuzz target: the lines of a stretch of bytes found in parts, as the wide
// steps of the background read find them, against a plain model of how the
// reader cuts lines.
//
// The first byte picks the style (a Unix or a DOS text) and how many parts;
// the rest is the stretch, cut into parts as the reader cuts it
// (CutIntoParts). Checked: the lines (start,
// length, flags) and where the last part stops are the model's, the parts'
// counts add up to the model's, and nothing is read more than 66 bytes past
// the stretch (ASan: the buffer has exactly that much room after it).
#include "files/line_split.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"

namespace {

struct ModelLine {
    uint32_t Start, Len;
    bool Piece;
};

// From the start: the first line end at most MaxLoadedLine on ends a line;
// without one, and with the bytes to decide it, the next MaxLoadedLine bytes
// are a piece. Stops where the bytes do not decide the line; returns there.
uint32_t Model(const std::string& s, bool unixText, std::vector<ModelLine>& out) {
    const std::string end = unixText ? "\n" : "\r\n";
    const size_t limit = unixText ? s.size() : (s.empty() ? 0 : s.size() - 1);
    size_t i = 0;
    while (i < s.size()) {
        size_t e = s.find(end, i);
        if (e != std::string::npos && e - i <= size_t(MaxLoadedLine)) {
            out.push_back({uint32_t(i), uint32_t(e - i), false});
            i = e + end.size();
        } else if (i + MaxLoadedLine < limit) {
            out.push_back({uint32_t(i), uint32_t(MaxLoadedLine), true});
            i += MaxLoadedLine;
        } else {
            break;
        }
    }
    return uint32_t(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const bool unixText = data[0] & 1;
    const int parts = 1 + (data[0] >> 1) % 8;
    const std::string s(reinterpret_cast<const char*>(data + 1), size - 1);
    const uint32_t n = uint32_t(s.size());

    // The bytes with just the room the parts may read past them.
    constexpr size_t Past = 66;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(n + Past));
    std::memcpy(bytes, s.data(), n);
    std::memset(bytes + n, 0, Past);
    std::vector<ReadLine> lines(n + parts + 1);
    std::vector<FoundBlock> blocks(n + parts + 1);
    std::vector<uint64_t> bits(n / 64 + 3 * parts + 3);

    std::vector<SplitPart> cut(static_cast<size_t>(parts));
    cut.resize(size_t(CutIntoParts(bytes, n, unixText, parts, lines.data(), blocks.data(),
                                   bits.data(), cut.data())));
    for (SplitPart& p : cut) SplitLines(bytes, unixText, p);

    std::vector<ModelLine> model;
    const uint32_t stop = Model(s, unixText, model);
    size_t m = 0;
    int64_t chars = 0;
    int32_t ends = 0;
    for (const SplitPart& p : cut) {
        if (!p.Last && p.Stop != p.To) std::abort();  // a part but the last ends at its end
        uint32_t inBlocks = 0;
        for (uint32_t b = 0; b < p.BlockCount; b++) {
            if (p.Blocks[b].First != inBlocks || p.Blocks[b].Count == 0) std::abort();
            inBlocks += p.Blocks[b].Count;
        }
        if (inBlocks != p.LineCount) std::abort();
        for (uint32_t x = 0; x < p.LineCount; x++, m++) {
            if (m >= model.size()) std::abort();
            const ReadLine& l = p.Lines[x];
            const ModelLine& w = model[m];
            if (l.Start != w.Start || l.Len != w.Len) std::abort();
            const uint16_t flags =
                unixText ? uint16_t(KeptLengthBit | (w.Piece ? ContinuesBit : 0) | w.Len) : 0;
            if (l.Flags != flags) std::abort();
            int64_t c = w.Len;
            if (!unixText)
                while (c > 0 && s[w.Start + size_t(c) - 1] == ' ') c--;
            chars += c;
            ends += unixText && w.Piece ? 0 : 1;
        }
    }
    if (m != model.size() || cut.back().Stop != stop) std::abort();
    int64_t partChars = 0;
    int32_t partEnds = 0;
    for (const SplitPart& p : cut) {
        partChars += p.Counts.Chars;
        partEnds += p.Counts.Ends;
    }
    if (partChars != chars || partEnds != ends) std::abort();
    std::free(bytes);
    return 0;
}
