// search/search.h: find and find-next.
#pragma once
#include <cstdint>

#include "text/text_store.h"

extern PStr<80> SearchString;   // empty: the last string searched for
extern PStr<80> SearchOptions;  // empty: the last options typed
extern bool IgnoreCase;         // start false; true (U): a-z match A-Z
extern bool Backward;           // start false; true (B): towards the start of the text
extern bool WholeWords;         // start false; true (W): bounded by separators
extern bool FromEnds;           // start false; true (G): from the text's start (with B: its end)
extern bool LimitToBlock;       // start false; true (L): from the block's begin (end), in it only
extern int32_t FoundDistance;   // start 0: lines from the last search's first line to its find
// The bytes that bound a whole word (W): blank, tab, CR, LF and punctuation.
extern const uint8_t WordDelimiters[34];

void SearchInit();  // start-up (StartUp): both strings empty, options off
// Asks for the string and options (kept in SearchString, SearchOptions; LastSearchKind 0), then
// searches from the cursor and shows the occurrence until a key comes; errors 26, 37, 38.
void FindCommand();
void FindNextCommand();  // FindCommand without prompts, once a find has run
// Search from line at column col (in and out); the line of the occurrence or nil (not found, an
// abort, or outside the block with L). Polls the keyboard; uses IoBuffer.
LinePtr SearchText(LinePtr line, const PStr<80>& pattern, int& col);
// buf is addressed by positions from 1 (buf[1] is the first byte); 0 = none.
int ScanForward(const uint8_t* buf, int from, int to, const PStr<80>& p);  // leftmost in from..to
int ScanBackward(const uint8_t* buf, int upto, const PStr<80>& p);  // rightmost ending by upto
void UpcaseBytes(uint8_t* buf, int n);                              // a-z to A-Z in buf[1..n]
