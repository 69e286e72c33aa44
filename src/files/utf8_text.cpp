// files/utf8_text.cpp: telling a UTF-8 text by its first byte from 0x80 up, as
// the reader hands over the text's bytes block by block.
#include "files/files.h"

// For p[0..n), p[0] from 0x80 up: 1 when they begin a valid multi-byte
// sequence, 0 when they cannot, -1 when they are valid so far but end early.
static int SequenceVerdict(const uint8_t* p, int n) {
    uint8_t b = p[0];
    int len;
    uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;  // overlong forms
        if (b == 0xED) hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    for (int k = 1; k < len; k++) {
        if (k >= n) return -1;
        uint8_t c = p[k];
        if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) return 0;
    }
    return 1;
}

void StartUtf8Watch(Utf8Watch& w) {
    w.Known = OptionCp437;
    w.Utf8 = false;
    w.SeqLen = 0;
}

void WatchUtf8(Utf8Watch& w, const uint8_t* p, int n) {
    if (w.Known) return;
    int i = 0;
    if (w.SeqLen == 0) {
        while (i < n && p[i] < 0x80) i++;
        if (i == n) return;
    }
    // A sequence is at most 4 bytes; those past its end are not looked at.
    while (w.SeqLen < 4 && i < n) w.Seq[w.SeqLen++] = p[i++];
    int v = SequenceVerdict(w.Seq, w.SeqLen);
    if (v < 0) return;
    w.Known = true;
    w.Utf8 = v > 0;
    w.SeqLen = 0;
}
