// ui/globals.cpp: message line and prompt state; start values come from
// UiInit.
#include "platform/pc_keys.h"
#include "ui/ui.h"

uint8_t MsgChars[VideoMaxCols + 1];
int16_t MsgCol;
bool PromptInsert;
const PromptScanKey PromptScanKeys[PromptScanKeyCount] = {
    {ScanLeft, CtrlKey('S')},      {ScanRight, CtrlKey('D')},   {ScanCtrlLeft, CtrlKey('A')},
    {ScanCtrlRight, CtrlKey('F')}, {ScanHome, CtrlKey('B')},    {ScanEnd, CtrlKey('E')},
    {ScanCtrlHome, CtrlKey('X')},  {ScanCtrlEnd, CtrlKey('Y')}, {ScanDel, CtrlKey('G')},
    {ScanIns, CtrlKey('V')},
};
