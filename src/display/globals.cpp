// display/globals.cpp: screen geometry and video state, set by ScreenInit.
#include "display/display.h"

// Holds the one shared copy of the display's screen state, all zero until start-up fills it.
int16_t ScreenWidth;
int16_t ScreenRows;
int16_t MessageRow;
int16_t FirstWindowRow;
int16_t WindowAreaRows;
uint8_t VideoMode;
bool ColourDisplay;
bool EgaDisplay;
uint16_t VideoSegment;
bool RetraceWait;
// TextAttr, BlockAttr, StatusAttr and MessageAttr are references to entries 0 to 3, so storing
// here changes them too.
uint8_t AttrTable[16];
uint8_t ControlAttr;
uint16_t NormalCursor;
uint16_t InsertCursor;
uint8_t RowChars[VideoMaxCols + 2];
uint8_t RowAttrs[VideoMaxCols + 2];
VideoGlyph RowGlyphs[VideoMaxCols + 2];
