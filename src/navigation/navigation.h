// navigation/navigation.h: cursor motion, go-to, markers, version and free memory.
#pragma once
#include <cstdint>

#include "text/text_store.h"

constexpr int MaxColumn = 999;  // the highest cursor column
extern int16_t ScrollStep;      // 0: +1 / -1 when LineUp / LineDown moved the view

// ---- cursor motion (motion.cpp) -----------------------------------------------------
void CharLeft();
void CharRight();
void WordLeft();
void WordRight();
void LineUp();
void LineDown();
void ScrollUp();
void ScrollDown();
void PageDown();
void PageUp();
void TextStart();
void TextEnd();
void LineStart();
void LineEnd();
void WindowTop();
void WindowBottom();

// ---- go-to, markers, information (goto.cpp) ------------------------------------------
extern const char VersionText[];  // "4.00A"
void GoToPos(TextPos p);          // errors 29 and 30
void GoToPreviousPos();           // errors 29 and 30
// GoToPos to line, known to lie d >= 0 lines below the current window's
// cursor, without walking the d lines.
void GoToLineBelow(LinePtr line, int32_t d, int col);
void GoToLineCommand();
void GoToLineNumber(int32_t n);
void GoToColumnCommand();
void SetColumn(int n);
void SetMarker(uint8_t n);  // error 28
void ShowVersion();
void ShowFreeMemory();
