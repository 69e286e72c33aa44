// tests/support/invariants.cpp
#include "support/invariants.h"

#include <cstdint>
#include <sstream>
#include <vector>

#include "files/files.h"
#include "platform/heap.h"
#include "text/text_store.h"

namespace {

// Window records in the shown ring and in FreeWindows together. As at most six are shown, at least
// one is left in the free list.
constexpr int Records = 7;
// Screen rows that the windows cover between them, without gap or overlap.
constexpr int AreaTop = 2, AreaBottom = 25;

// Builds the message from its parts and returns false, so that a failed check can be written as
// one return statement. A null why drops the message; a check that passes leaves why as it was.
template <class... A>
bool Bad(std::string* why, const A&... a) {
    std::ostringstream s;
    (s << ... << a);
    if (why) *why = s.str();
    return false;
}

// A reference that lies inside the used part of the arena, aligned to align.
bool Plausible(uint32_t off, uint32_t bytes, const HeapMeasurements& m, uint32_t align = 8) {
    // off < HeapPtr is tested before the subtraction, which is unsigned and would wrap otherwise.
    // With HeapPtr 100, a record of 8 bytes at 96 is refused, since only 4 bytes are left.
    return off >= 16 && off % align == 0 && off < m.HeapPtr && bytes <= m.HeapPtr - off;
}
constexpr uint32_t LineAlign = 2;  // packed line records lie on even offsets

// A text is told apart by its first line record; id is the TextId that every window showing it
// must carry.
struct Text {
    int16_t id;
    LinePtr first;
};

// Rounds up to a multiple of HeapGranularity; the mask works only for a power of two. With a
// granularity of 8, 13 becomes 20 and then 16.
uint64_t Rounded(uint64_t n) {
    return (n + HeapGranularity - 1) & ~uint64_t(HeapGranularity - 1);
}

// What the ledger holds.
uint64_t LedgerUsed() {
    // The lowest 16 offsets are not counted as used, in line with Plausible, which accepts no
    // reference below 16.
    const HeapMeasurements d = HeapRoomMeasure();
    return uint64_t(d.HeapEnd) - 16 - d.TotalFree;
}

// What the window records and the lines of every text a window shows take as
// described.
uint64_t LedgerDescribed() {
    // All seven window records count, shown or free.
    uint64_t described = Records * Rounded(sizeof(WindowRec));
    std::vector<LinePtr> firsts;
    ForEachWindow(FirstWindow, [&](WindowPtr w) {
        LinePtr first = w->TopLine ? FirstLineOf(w) : LinePtr();
        // Two windows on one text share its first line, so the text is counted once. The return
        // leaves only the lambda, and the next window follows.
        for (LinePtr f : firsts)
            if (f == first) return;
        firsts.push_back(first);
        for (LinePtr l = first; l; l = NextOf(l))
            described += LedgerLineBytes + Rounded(uint64_t(CapacityOf(l)) + 1);
    });
    return described;
}

// Positions to look for while the texts are walked.
struct Probe {
    const char* name;
    // A nil line matches no record in the walk, so found stays false and index stays -1; the
    // checks after the walk must allow for that.
    LinePtr line;
    bool found = false;
    int index = -1;  // text index
    size_t pos = 0;  // line number in that text, from 0
};

}  // namespace

// Returns at the first broken rule, with its description in why. The order matters: the window
// ring is proved before the windows' lines are followed, each text's chain before its record, and
// the positions found in that walk serve the cursor and block checks at the end. A new check
// belongs after those that prove the links it follows.
bool CheckTextStore(std::string* why) {
    HeapMeasurements m = ArenaMeasure();

    // ---- windows ------------------------------------------------------------------
    if (!FirstWindow || !CurrentWindow) return Bad(why, "FirstWindow or CurrentWindow is nil");
    std::vector<WindowPtr> wins;
    WindowPtr w = FirstWindow;
    for (;;) {
        // The offset is tested before anything is read through w, and the same goes for Next
        // before its Prev is read below.
        if (!Plausible(w.Off, sizeof(WindowRec), m))
            return Bad(why, "window ", wins.size() + 1, " is not a heap record");
        wins.push_back(w);
        // This also bounds the walk when Next runs into a cycle that never comes back to
        // FirstWindow.
        if (wins.size() > 6)
            return Bad(why,
                       "more than six windows in the list (or a cycle that misses FirstWindow)");
        if (!w->Next || !Plausible(w->Next.Off, sizeof(WindowRec), m))
            return Bad(why, "window ", wins.size(), " has a bad Next");
        if (w->Next->Prev != w)
            return Bad(why, "window ", wins.size(), ": Next.Prev is not the window");
        w = w->Next;
        if (w == FirstWindow) break;
    }
    bool currentFound = false;
    for (size_t i = 0; i < wins.size(); i++) {
        WindowPtr v = wins[i];
        if (v == CurrentWindow) currentFound = true;
        // The row at TopRow lies directly above the text, and there is at least one text row.
        if (v->FirstTextRow != v->TopRow + 1 || v->BottomRow < v->FirstTextRow)
            return Bad(why, "window ", i + 1, ": rows ", v->TopRow, "/", v->FirstTextRow, "/",
                       v->BottomRow);
        // Windows follow each other down the screen in list order. If the first ends at row 13,
        // the second must have TopRow 14, FirstTextRow 15 and BottomRow 15 or more.
        int expectTop = i == 0 ? AreaTop : wins[i - 1]->BottomRow + 1;
        if (v->TopRow != expectTop)
            return Bad(why, "window ", i + 1, " starts at row ", v->TopRow, ", expected ",
                       expectTop);
    }
    if (wins.back()->BottomRow != AreaBottom)
        return Bad(why, "the bottom window ends at row ", wins.back()->BottomRow);
    if (!currentFound) return Bad(why, "CurrentWindow is not in the window list");
    size_t freeCount = 0;
    // FreeWindows is a plain chain through Next that ends in nil, not a ring; counting past
    // Records stops the walk on a cycle.
    for (WindowPtr v = FreeWindows; v; v = v->Next) {
        if (!Plausible(v.Off, sizeof(WindowRec), m) || ++freeCount > Records)
            return Bad(why, "FreeWindows is damaged");
        for (WindowPtr u : wins)
            if (u == v) return Bad(why, "a live window is also in FreeWindows");
    }
    // A record that dropped out of both lists shows up here as a sum below 7.
    if (freeCount + wins.size() != Records)
        return Bad(why, freeCount, " free records + ", wins.size(), " windows != ", Records);

    // ---- texts ---------------------------------------------------------------------
    std::vector<Probe> probes;
    // The order of the probes is relied on further down: 0 and 1 are the block ends, 2 to 11 the
    // markers, 12 is PreviousPos, and from 13 on each window has two, TopLine and then CurLine.
    probes.push_back({"BlockBegin", BlockBegin.Line});
    probes.push_back({"BlockEnd", BlockEnd.Line});
    static const char* const markerNames[10] = {"marker 0", "marker 1", "marker 2", "marker 3",
                                                "marker 4", "marker 5", "marker 6", "marker 7",
                                                "marker 8", "marker 9"};
    for (int k = 0; k < 10; k++) probes.push_back({markerNames[k], Markers[k].Line});
    probes.push_back({"PreviousPos", PreviousPos.Line});
    size_t firstWindowProbe = probes.size();
    for (WindowPtr v : wins) {
        probes.push_back({"TopLine", v->TopLine});
        probes.push_back({"CurLine", v->CurLine});
    }

    std::vector<Text> texts;
    // For each window, the index in texts of the text it shows.
    std::vector<int> textOf(wins.size());
    // More steps than this cannot be distinct records, so the walks below use it to stop on a
    // cycle. With HeapPtr at 800 the limit is 101.
    const uint32_t maxLines = m.HeapPtr / 8 + 1;  // a packed record takes at least 8 bytes
    for (size_t i = 0; i < wins.size(); i++) {
        WindowPtr v = wins[i];
        if (!v->TopLine || !Plausible(v->TopLine.Off, 8, m, LineAlign))
            return Bad(why, "window ", i + 1, " has no TopLine");
        // First line, with Prev/Next agreement on the way back.
        LinePtr first = v->TopLine;
        // Walks back from TopLine to the record without a Prev. Each step needs a plausible Prev
        // whose Next leads back to the record just left.
        for (uint32_t n = 0; PrevOf(first); n++) {
            if (!Plausible(PrevOf(first).Off, 8, m, LineAlign) || NextOf(PrevOf(first)) != first ||
                n > maxLines)
                return Bad(why, "window ", i + 1, ": Prev chain broken above TopLine");
            first = PrevOf(first);
        }
        // Windows share a text exactly when the walk back ends on the same first record. The
        // TextId must then agree, and two texts with different first records must not have the
        // same TextId.
        int t = -1;
        for (size_t k = 0; k < texts.size(); k++)
            if (texts[k].first == first) t = int(k);
        if (t >= 0) {
            if (texts[size_t(t)].id != v->TextId)
                return Bad(why, "window ", i + 1,
                           " shows another window's text under another TextId");
        } else {
            for (const Text& x : texts)
                if (x.id == v->TextId)
                    return Bad(why, "window ", i + 1, " has a TextId of a different text");
            texts.push_back({v->TextId, first});
            t = int(texts.size() - 1);
        }
        textOf[i] = t;
    }

    // The style of each text, which all its windows share.
    std::vector<bool> unixText(texts.size());
    for (size_t i = 0; i < wins.size(); i++) {
        size_t t = size_t(textOf[i]);
        // Comparing with the earlier windows on the same text is enough, so the value stored for
        // the text below holds for all its windows.
        for (size_t k = 0; k < i; k++)
            if (textOf[k] == textOf[i] && wins[k]->UnixText != wins[i]->UnixText)
                return Bad(why, "windows ", k + 1, " and ", i + 1, " show a text in two styles");
        unixText[t] = wins[i]->UnixText;
    }

    // Walk each text once: chain, capacities, flags, probes.
    for (size_t t = 0; t < texts.size(); t++) {
        size_t n = 0;
        for (LinePtr l = texts[t].first; l; l = NextOf(l), n++) {
            if (!Plausible(l.Off, 8, m, LineAlign) || n > maxLines)
                return Bad(why, "text ", t + 1, ": line ", n + 1, " is not a heap record");
            if (NextOf(l) && (!Plausible(NextOf(l).Off, 8, m, LineAlign) || PrevOf(NextOf(l)) != l))
                return Bad(why, "text ", t + 1, ": line ", n + 1, " Next.Prev disagrees");
            // The negative case is tested before the cast to unsigned. The buffer needs one byte
            // more than Capacity, as characters start at byte 1, and it may lie on any offset,
            // hence the alignment of 1.
            if (CapacityOf(l) < 0 || CapacityOf(l) > MaxLineChars ||
                !Plausible(LineBytesOff(l), uint32_t(CapacityOf(l)) + 1, m, 1))
                return Bad(why, "text ", t + 1, ": line ", n + 1, " has Capacity ", CapacityOf(l),
                           " or a bad buffer");
            if (l->Flags & ~(MarkerBit | BlockBit | ContinuesBit | KeptLengthBit | LengthMask))
                return Bad(why, "text ", t + 1, ": line ", n + 1, " has stray flags ", l->Flags);
            // The pieces of a line and kept lengths belong to Unix texts: a
            // kept length fits the buffer, only a kept one has length bits,
            // and the last record ends its line.
            const int kept = l->Flags & LengthMask;
            // A kept length of 12 with Capacity 10 fails, and so does a length of 3 without
            // KeptLengthBit.
            if (TestFlag(l, KeptLengthBit) ? kept > CapacityOf(l) : kept != 0)
                return Bad(why, "text ", t + 1, ": line ", n + 1, " keeps length ", kept,
                           " with Capacity ", CapacityOf(l), " flags ", l->Flags);
            if (Continues(l) && !NextOf(l))
                return Bad(why, "text ", t + 1, ": the last line goes on past it");
            if (!unixText[t] && TestFlag(l, ContinuesBit | KeptLengthBit))
                return Bad(why, "text ", t + 1, ": line ", n + 1,
                           " of a DOS text is a piece or keeps a length");
            bool hasMarker = false;
            // The loop goes on after a match because several probes may name one line, such as
            // TopLine and CurLine when the cursor is on the top row.
            for (size_t p = 0; p < probes.size(); p++) {
                if (probes[p].line != l) continue;
                // A probe met again under another text means that the two chains run into the same
                // record.
                if (probes[p].found && probes[p].index != int(t))
                    return Bad(why, probes[p].name, " is in two texts");
                probes[p].found = true;
                probes[p].index = int(t);
                probes[p].pos = n;
                if (p >= 2 && p < 12) hasMarker = true;
            }
            // The bit says only that some marker is on the line, so two markers there still make
            // one bit. While MarkersHidden is set, no line may carry it.
            bool wantMarker = hasMarker && !MarkersHidden;
            if (TestFlag(l, MarkerBit) != wantMarker)
                return Bad(why, "text ", t + 1, ": line ", n + 1,
                           (wantMarker ? " lacks MarkerBit" : " has MarkerBit"));
        }
    }
    // Such a position names a line that is in no window's text, for example one already freed. Nil
    // positions are passed over.
    for (size_t p = 0; p < probes.size(); p++)
        if (probes[p].line && !probes[p].found)
            return Bad(why, probes[p].name, " refers to a line of no shown text");

    // What is kept of each text: its last line and its number of lines.
    for (size_t t = 0; t < texts.size(); t++) {
        const TextRec* r = nullptr;
        // An entry in Texts counts as used only when its LastLine is set; others are passed over
        // whatever Id they hold.
        for (const TextRec& x : Texts)
            if (x.LastLine && x.Id == texts[t].id) {
                if (r) return Bad(why, "text ", t + 1, " has two records");
                r = &x;
            }
        if (!r) return Bad(why, "text ", t + 1, " (TextId ", texts[t].id, ") has no record");
        int32_t n = 1;  // lines: the records that no piece going on comes before
        LinePtr last = texts[t].first;
        for (; NextOf(last); last = NextOf(last))
            if (!Continues(last)) n++;
        if (r->FirstLine != texts[t].first)
            return Bad(why, "text ", t + 1, ": kept first line ", r->FirstLine.Off, ", it is ",
                       texts[t].first.Off);
        if (r->LastLine != last || r->LineCount != n)
            return Bad(why, "text ", t + 1, ": kept ", r->LineCount, " lines, last ",
                       r->LastLine.Off, "; counted ", n, ", last ", last.Off);
    }

    // The ledger holds at least the window records and every line as a
    // 16-byte record and a buffer of Capacity + 1 bytes, each rounded as the
    // heap rounds, so that the room test sees what it would if they lay so in
    // the arena (more: a test's own allocations, a text no window shows).
    if (uint64_t used = LedgerUsed(), described = LedgerDescribed(); used < described)
        return Bad(why, "the ledger holds ", used, " bytes; the windows and lines take ",
                   described);

    // A remembered recount position that is still valid gives the numbers a
    // walk from the first line gives.
    for (size_t i = 0; i < wins.size(); i++) {
        WindowPtr v = wins[i];
        // Once TextEdits has moved on from KnownEdits, the remembered line may be gone, so it is
        // not even looked for.
        if (!v->KnownLine || v->KnownEdits != TextEdits) continue;
        const int lineEnd = v->KnownLineEnd;
        int32_t n = 1;
        int64_t bytes = 0;
        LinePtr l = texts[size_t(textOf[i])].first;
        for (; l && l != v->KnownLine; l = NextOf(l)) {
            if (!Continues(l)) n++;
            bytes += TextLength(l) + (Continues(l) ? 0 : lineEnd);
        }
        if (!l) return Bad(why, "window ", i + 1, ": KnownLine is not in its text");
        if (n != v->KnownLineNo || bytes != v->KnownBytes)
            return Bad(why, "window ", i + 1, ": KnownLine kept as line ", v->KnownLineNo,
                       " after ", v->KnownBytes, " bytes; it is line ", n, " after ", bytes);
    }

    // Cursor rows.
    for (size_t i = 0; i < wins.size(); i++) {
        WindowPtr v = wins[i];
        // For the second window, i is 1 and the probes are 15 and 16.
        const Probe& top = probes[firstWindowProbe + 2 * i];
        const Probe& cur = probes[firstWindowProbe + 2 * i + 1];
        if (!cur.found || cur.index != textOf[i])
            return Bad(why, "window ", i + 1, ": CurLine is not in its text");
        int rows = v->BottomRow - v->FirstTextRow + 1;
        if (v->CursorRow < 1 || v->CursorRow > rows)
            return Bad(why, "window ", i + 1, ": CursorRow ", v->CursorRow, " outside 1..", rows);
        // The order is tested first because the positions are unsigned. Both count records from 0,
        // so a piece of a long line takes a row of its own: with TopLine at 10 and CursorRow 4,
        // CurLine must be at 13.
        if (cur.pos < top.pos || cur.pos - top.pos != size_t(v->CursorRow - 1))
            return Bad(why, "window ", i + 1, ": CurLine is ", long(cur.pos) - long(top.pos),
                       " lines below TopLine but CursorRow is ", v->CursorRow);
        if (v->CursorCol < 1 || v->LeftCol < 1)
            return Bad(why, "window ", i + 1, ": CursorCol ", v->CursorCol, ", LeftCol ",
                       v->LeftCol);
    }

    // Block: a shown block is in order within one text; BlockBit only on its lines.
    const Probe& bb = probes[0];
    const Probe& be = probes[1];
    if (!BlockHidden) {
        if (!BlockBegin.Line || !BlockEnd.Line)
            return Bad(why, "the block is not hidden but an end is not set");
        // Begin and end at the same line and column are accepted here as an empty block.
        if (bb.index != be.index || be.pos < bb.pos ||
            (be.pos == bb.pos && BlockEnd.Col < BlockBegin.Col))
            return Bad(why, "the block is not hidden but its end lies before its begin");
    }
    // An empty block marks nothing: with both ends on one line at column 3, shown is false and no
    // line may have BlockBit.
    bool shown = !BlockHidden && BlockBegin.Line && BlockEnd.Line &&
                 !(BlockBegin.Line == BlockEnd.Line && BlockBegin.Col >= BlockEnd.Col);
    for (size_t t = 0; t < texts.size(); t++) {
        size_t n = 0;
        for (LinePtr l = texts[t].first; l; l = NextOf(l), n++) {
            if (!TestFlag(l, BlockBit)) continue;
            // Both end lines may carry the bit. The test goes one way: a line inside the block
            // without BlockBit is not reported.
            if (!shown || bb.index != int(t) || n < bb.pos || n > be.pos)
                return Bad(why, "text ", t + 1, ": line ", n + 1,
                           " has BlockBit outside the shown block");
        }
    }
    if (PreviousPosFreed && PreviousPos.Line)
        return Bad(why, "PreviousPos is marked freed but refers to a line");
    // TextId is a signed 16-bit number, so the next one to be given out has to stay below its
    // largest value.
    if (NextTextId >= 32767) return Bad(why, "NextTextId ", NextTextId);
    return true;
}

// Asks for equality where CheckTextStore asks only for enough, so it also finds lines that were
// taken out of a text but never given back. It holds only when nothing else is allocated and every
// text is shown in a window. The lists are followed without being tested, so they must already be
// sound.
bool CheckLedgerExact(std::string* why) {
    if (ReadingOn()) return true;  // a read may hold the line it went in at out of its text
    if (uint64_t used = LedgerUsed(), described = LedgerDescribed(); used != described)
        return Bad(why, "the ledger holds ", used, " bytes; the windows and lines take ",
                   described);
    return true;
}
