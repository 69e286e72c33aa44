// search/search.h: find and find-next.
#pragma once
#include <cstdint>

#include "text/text_store.h"

extern PStr<80> SearchString;   // empty: the last string searched for
extern PStr<80> SearchOptions;  // empty: the last options typed
extern bool IgnoreCase;         // U: a-z match A-Z
extern bool Backward;           // B: towards the start of the text
extern bool WholeWords;         // W: bounded by separators
extern bool FromEnds;           // G: from the start (with B: the end) of the text
extern bool LimitToBlock;       // L: from the block's begin (end), inside the block only
extern bool AskSearch;          // true: the find command prompts (false during find-next)
extern int32_t FoundDistance;   // 0: lines from the last search's first line to its occurrence
extern const uint8_t WordDelimiters[34];

void SearchInit();  // start-up step 10: both strings empty
// Asks for the string and options, searches from the cursor and shows the
// occurrence until a key is pressed; errors 26, 37, 38.
void FindCommand();
void FindNextCommand();  // FindCommand without prompts, once a find has run
// Search from line at column col (in and out); the line of the occurrence or nil.
LinePtr SearchText(LinePtr line, const PStr<80>& pattern, int& col);
// buf is addressed by positions from 1 (buf[1] is the first byte); 0 = none.
int ScanForward(const uint8_t* buf, int from, int to, const PStr<80>& p);  // leftmost in from..to
int ScanBackward(const uint8_t* buf, int upto, const PStr<80>& p);  // rightmost ending by upto
void UpcaseBytes(uint8_t* buf, int n);                              // a-z to A-Z in buf[1..n]
