// text/globals.cpp: the text store's globals; start values come from
// TextStoreInit.
#include "text/text_store.h"

WindowPtr CurrentWindow;
WindowPtr FirstWindow;
WindowPtr FreeWindows;
int16_t OpenFileCount;
uint16_t NextTextId;
TextPos BlockBegin;
TextPos BlockEnd;
bool BlockHidden;
TextPos Markers[10];
bool MarkersHidden;
TextPos PreviousPos;
bool PreviousPosFreed;
uint16_t HeapReserve;
bool ExactLineSize;
uint32_t TextsFreed;
TextRec Texts[TextRecords];
uint64_t TextEdits;

// '"', '%', '0'-'9', ';', '?', '@', 'A'-'Z', '_', 'a'-'z', '|', and 0x80-0xFE.
const uint8_t WordChars[32] = {
    0x00, 0x00, 0x00, 0x00,  // 0x00-0x1F
    0x24, 0x00, 0xFF, 0x8B,  // 0x20-0x3F: '"' '%' digits ';' '?'
    0xFF, 0xFF, 0xFF, 0x87,  // 0x40-0x5F: '@' A-Z '_'
    0xFE, 0xFF, 0xFF, 0x17,  // 0x60-0x7F: a-z '|'
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F,  // 0x80-0xFE
};
