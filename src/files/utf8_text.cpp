// files/utf8_text.cpp: telling a UTF-8 text by the first block of its file.
#include "files/files.h"

bool IsUtf8Text(const uint8_t* p, int n, bool cut) {
    if (OptionCp437) return false;
    bool multiByte = false;
    for (int i = 0; i < n;) {
        uint8_t b = p[i];
        if (b < 0x80) {
            i++;
            continue;
        }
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
            return false;
        }
        for (int k = 1; k < len; k++) {
            // A sequence cut by the end of the block counts for nothing either way.
            if (i + k >= n) return cut && multiByte;
            uint8_t c = p[i + k];
            if (k == 1 ? (c < lo || c > hi) : (c & 0xC0) != 0x80) return false;
        }
        multiByte = true;
        i += len;
    }
    return multiByte;
}
