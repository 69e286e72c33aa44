// ui/globals.cpp: message line and prompt state; start values come from
// UiInit.
#include "ui/ui.h"

uint8_t MsgChars[VideoMaxCols + 1];
int16_t MsgCol;
bool PromptInsert;
const char PromptScanCodes[11] = "sMtSGOKRwu";
const uint8_t PromptScanKeys[11] = {0x00, 0x01, 0x04, 0x06, 0x07, 0x02,
                                    0x05, 0x13, 0x16, 0x18, 0x19};
