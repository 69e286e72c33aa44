// tests/support/invariants.h: a checker of the text store's invariants, for
// unit tests, fuzzers and soak runs.
#pragma once
#include <string>

// True when the text store is consistent: every text a well-formed chain of
// live lines; every window's CurLine CursorRow - 1 lines below its TopLine and
// on a text row; windows tiling rows 2 to 25 in list order with Next and Prev
// agreeing; block ends, markers and the previous position on lines of shown
// texts (a previous position marked freed refers to none); MarkerBit and
// BlockBit as the display state says; Capacity 0 to 999; pieces of a line
// and kept lengths only in Unix texts, a kept length within the buffer, the
// last record ending its line; each text's kept line count the number of its
// records that no piece going on precedes; free records plus live windows = 7; the heap's
// ledger holding at least what the windows and lines take as described. Otherwise false,
// with the first fault described in *why.
bool CheckTextStore(std::string* why = nullptr);
// True when the ledger holds exactly the window records and the lines of the texts the
// windows show, as described (for tests that leave no line or allocation of their own
// about); always while a read goes on.
bool CheckLedgerExact(std::string* why = nullptr);
