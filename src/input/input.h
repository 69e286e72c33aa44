// input/input.h: the keyboard, the type-ahead ring, the abort key, the key table
// and key-sequence matching.
#pragma once
#include <cstdint>

#include "base/pstring.h"

// ---- keyboard and type-ahead (keyboard.cpp) --------------------------------------
extern uint8_t Typeahead[256];  // the circular buffer of keystroke bytes
extern uint16_t TypeaheadHead;  // 0: where the next byte from the keyboard is stored
extern uint16_t TypeaheadTail;  // 0: the next byte to be read
extern int16_t QueuedKeys;      // 0: bytes queued by the program itself not yet read
extern uint8_t AbortKey;        // ^U with the shipped table: abandons the current command
extern bool AbortEnabled;       // start false; true: the abort key abandons the command
extern bool AbortReporting;     // start false; true: the abort message is on the screen

// At start-up (StartUp, once the console's break check is off): an empty ring, QueuedKeys 0,
// the abort flags off.
void KeyboardInit();
// An abort key moved while AbortEnabled or keys are queued is not stored: ReportAbort runs.
bool PollKeyboard();  // move up to six keys from the console; true when the ring is not empty
bool KeyWaiting();    // a key is waiting and giving way is allowed (InterruptOK)
// A byte of the program's own counts QueuedKeys down; an empty ring gives 0 and stays as it is.
uint8_t GetKey();  // the next byte; the caller made sure there is one
// Sleeps in the console between polls; with CommandAborted set it returns at once, taking nothing.
uint8_t WaitKey();         // wait for a byte, or for an abort (then 0)
void UngetKey(uint8_t k);  // put k in front of the ring; error 21 when full
// A string that does not fit is not queued: error 21, and the error display empties the ring.
void QueueKeys(const String& s);  // put s in front, in order, counted in QueuedKeys
// Nothing while the abort message is already up (AbortReporting).
void ReportAbort();  // error 37 and CommandAborted
// True when no byte is waiting in the ring.
inline bool TypeaheadEmpty() {
    return TypeaheadHead == TypeaheadTail;
}
// Every byte in the ring dropped; QueuedKeys is left to the caller.
inline void DiscardTypeahead() {
    TypeaheadHead = TypeaheadTail;
}

// ---- key table and matching (key_table.cpp) -----------------------------------------
// The table lies in the keyboard installation area (install/install.h).
// The most keys of one sequence, and of a table entry that can match.
constexpr int MaxSequenceKeys = 4;
extern uint8_t KeySeq[MaxSequenceKeys + 1];  // KeySeq[1..4]: the keys of the sequence typed so far
extern uint8_t KeySeqLen;                    // 0: keys in KeySeq; 0 between sequences
extern volatile uint8_t* KeyTablePtr;        // the start of the KeyTable (area offset 29)

// How the keys typed so far stand against the table: no binding, the start of one, a whole one.
enum class KeyMatch : uint8_t { None, Prefix, Complete };
// First agreeing entry wins; *code its code, else 0. No Prefix at 4 keys; n outside 1..4: None.
KeyMatch MatchKeySequence(int n, uint8_t* code);  // KeySeq[1..n] against the table
uint8_t MapSequenceKey(uint8_t k);                // letters fold to control codes
// Empty when code has no binding of at most 4 keys.
PStr<4> KeysForCommand(uint8_t code);  // keys of the command's first binding
// Start-up: KeyTablePtr, no sequence, AbortKey from command 192's first binding (^U without one).
void KeyTableInit();
// The keys typed so far on the message line (^X for a control key, + for an extended key),
// unless a key is already waiting to go on with the sequence.
void ShowKeySequence();
// The keys typed so far dropped (KeySeqLen 0), message line cleared, RedrawPending, CursorPending.
void CancelKeySequence();

// Additions: key sequences that mean something where the key table matches nothing. They are
// tried only when the table gives no match, so no binding of the table changes meaning; an
// installed table that binds their keys takes them. Keys as the table stores them.
struct AdditionRec {
    uint8_t Len;                    // 1 to MaxSequenceKeys
    uint8_t Keys[MaxSequenceKeys];  // later keys folded
    uint8_t Code;                   // the command code dispatched
};
extern const AdditionRec Additions[];
extern const int AdditionCount;
