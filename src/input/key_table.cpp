// input/key_table.cpp: matching typed key sequences against the key table, the
// reverse lookup of a command's keys, and the display of an unfinished sequence.
//
// The table lives in the keyboard installation area (keyboard_area.cpp), where an
// installer may have written anything. Every walk over it therefore stays inside
// the 512-byte table space: an entry whose bytes would run past the space ends
// the table, and no sequence is allowed to grow past the 4 bytes of KeySeq.
#include "input/input.h"
#include "install/commands.h"
#include "install/install.h"
#include "text/text_store.h"
#include "ui/ui.h"

namespace {

constexpr uint8_t DefaultAbortKey = 0x15;  // ^U

// The table entry at offset pos of the table space, if a whole one lies there.
struct Entry {
    int Pos;       // offset of the key count
    int Keys;      // L, 1 to 255
    uint8_t Code;  // the command code
};

// Reads the entry at pos; false at the end of the table: a key count of 0, or
// an entry that does not fit into what is left of the table space.
bool EntryAt(int pos, Entry* e) {
    if (pos >= KeyTableSpace) return false;
    int keys = KeyTablePtr[pos];
    if (keys == 0 || pos + 1 + keys + 1 > KeyTableSpace) return false;
    e->Pos = pos;
    e->Keys = keys;
    e->Code = KeyTablePtr[pos + 1 + keys];
    return true;
}

int NextEntry(const Entry& e) {
    return e.Pos + 1 + e.Keys + 1;
}

uint8_t EntryKey(const Entry& e, int i) {
    return KeyTablePtr[e.Pos + i];
}  // i from 1

}  // namespace

const AdditionRec Additions[] = {
    {2, {0x0A, 0x08}, CmdHelp},    // ^J H
    {2, {0x11, 0x14}, CmdFollow},  // ^Q T
};
const int AdditionCount = int(sizeof Additions / sizeof *Additions);

namespace {

// KeySeq[1..n] against the additions, as against the table.
KeyMatch MatchAddition(int n, uint8_t* code) {
    for (const AdditionRec& a : Additions) {
        int compare = n < a.Len ? n : a.Len;
        bool agrees = true;
        for (int i = 1; i <= compare && agrees; i++) agrees = a.Keys[i - 1] == KeySeq[i];
        if (!agrees) continue;
        if (a.Len == n) {
            *code = a.Code;
            return KeyMatch::Complete;
        }
        return n < MaxSequenceKeys ? KeyMatch::Prefix : KeyMatch::None;
    }
    return KeyMatch::None;
}

}  // namespace

// KeySeq[1..n] against the table, first agreeing entry wins, then against the
// additions. Complete sets *code; a sequence that would need more than 4 keys
// to complete matches nothing.
KeyMatch MatchKeySequence(int n, uint8_t* code) {
    *code = 0;
    if (n < 1 || n > MaxSequenceKeys) return KeyMatch::None;
    Entry e;
    for (int pos = 0; EntryAt(pos, &e); pos = NextEntry(e)) {
        int compare = n < e.Keys ? n : e.Keys;
        bool agrees = true;
        for (int i = 1; i <= compare && agrees; i++) agrees = EntryKey(e, i) == KeySeq[i];
        if (!agrees) continue;
        if (e.Keys == n) {
            *code = e.Code;
            return KeyMatch::Complete;
        }
        // Only min(n, L) keys are compared, so an installed table can agree with
        // ever longer sequences; KeySeq has room for 4 keys and no more.
        return n < MaxSequenceKeys ? KeyMatch::Prefix : KeyMatch::None;
    }
    return MatchAddition(n, code);
}

// Letters become their control codes (a and A both ^A); every other byte stays.
uint8_t MapSequenceKey(uint8_t k) {
    if (k >= 'a' && k <= 'z') k = uint8_t(k - 0x20);
    if (k >= 'A' && k <= 'Z') k = uint8_t(k - 0x40);
    return k;
}

// The keys of the first entry bound to code; empty when there is none. An entry
// of more than 4 keys can never be typed to its end, so it binds nothing here.
PStr<4> KeysForCommand(uint8_t code) {
    PStr<4> s;
    s.Clear();
    Entry e;
    for (int pos = 0; EntryAt(pos, &e); pos = NextEntry(e)) {
        if (e.Code != code || e.Keys > MaxSequenceKeys) continue;
        for (int i = 1; i <= e.Keys; i++) s.Append(EntryKey(e, i));
        break;
    }
    return s;
}

// Start-up: the table pointer, no sequence in progress, the abort key from the
// first binding of command 192 (^U when there is none).
void KeyTableInit() {
    KeyTablePtr = &KeyboardArea[KeyTableOffset];
    KeySeqLen = 0;
    for (uint8_t& k : KeySeq) k = 0;
    PStr<4> s = KeysForCommand(CmdAbort);
    AbortKey = s.Empty() ? DefaultAbortKey : s[1];
}

// The keys typed so far on the message line: ^X for a control key, + for an
// extended key. Nothing when a key is already waiting to continue the sequence.
void ShowKeySequence() {
    if (!TypeaheadEmpty()) return;
    String text;
    text.Clear();
    int n = KeySeqLen < MaxSequenceKeys ? KeySeqLen : MaxSequenceKeys;
    for (int i = 1; i <= n; i++) {
        uint8_t k = KeySeq[i];
        if (k == 0) {
            text.Append('+');
            i++;  // the scan code is not shown
        } else if (k < 0x20) {
            text.Append('^');
            text.Append(uint8_t(k + 64));
        } else {
            text.Append(k);
        }
    }
    ShowMessage(text);
}

// Drop the keys typed so far; the cleared message line is drawn with the redraw.
void CancelKeySequence() {
    KeySeqLen = 0;
    ClearMessageLine();
    RedrawPending = true;
    CursorPending = true;
}
