// input/input.h: the keyboard, the type-ahead ring, the abort key, the key table
// and key-sequence matching.
#pragma once
#include <cstdint>

#include "text/pstring.h"

// ---- keyboard and type-ahead (keyboard.cpp) --------------------------------------
extern uint8_t Typeahead[256];  // the circular buffer of keystroke bytes
extern uint16_t TypeaheadHead;  // 0: where the next byte from the keyboard is stored
extern uint16_t TypeaheadTail;  // 0: the next byte to be read
extern int16_t QueuedKeys;      // 0: bytes queued by the program itself not yet read
extern uint8_t AbortKey;        // ^U with the shipped table: abandons the current command
extern bool AbortEnabled;       // false: the abort key is recognised
extern bool AbortReporting;     // false: the abort message is on the screen

void KeyboardInit();   // empty ring (start-up step 8)
bool PollKeyboard();   // move up to six keys from the console; true when the ring is not empty
bool KeyWaiting();     // a key is waiting and giving way is allowed (InterruptOK)
uint8_t GetKey();      // the next byte; the caller made sure there is one
uint8_t WaitKey();     // wait for a byte, or for an abort (then 0)
void UngetKey(uint8_t k);          // put k in front of the ring; error 21 when full
void QueueKeys(const String& s);   // put s in front, in order, counted in QueuedKeys
void ReportAbort();                // error 37 and CommandAborted
inline bool TypeaheadEmpty() { return TypeaheadHead == TypeaheadTail; }
inline void DiscardTypeahead() { TypeaheadHead = TypeaheadTail; }

// ---- key table and matching (key_table.cpp) -----------------------------------------
// The table lies in the keyboard installation area (install/install.h).
extern uint8_t KeySeq[5];            // KeySeq[1..4]: the keys of the sequence typed so far
extern uint8_t KeySeqLen;            // 0: keys in KeySeq; 0 between sequences
extern volatile uint8_t* KeyTablePtr;  // the start of the KeyTable (area offset 29)

enum class KeyMatch : uint8_t { None, Prefix, Complete };
KeyMatch MatchKeySequence(int n, uint8_t* code);  // KeySeq[1..n] against the table
uint8_t MapSequenceKey(uint8_t k);                // letters fold to control codes
PStr<4> KeysForCommand(uint8_t code);             // keys of the command's first binding
void KeyTableInit();
void ShowKeySequence();
void CancelKeySequence();
