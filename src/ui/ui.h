// ui/ui.h: the message table, the message line, the error display, prompts and
// questions.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "base/errors.h"
#include "base/pstring.h"
#include "platform/video.h"

// A set of key bytes.
struct KeySet {
    uint8_t Bits[32];
    bool Has(uint8_t k) const { return (Bits[k >> 3] >> (k & 7)) & 1; }
};
// The set of the keys listed.
inline KeySet KeySetOf(std::initializer_list<uint8_t> keys) {
    KeySet s = {};
    for (uint8_t k : keys) s.Bits[k >> 3] = uint8_t(s.Bits[k >> 3] | (1 << (k & 7)));
    return s;
}
// Esc: answers an error display, abandons a prompt or a question.
constexpr uint8_t EscKey = 0x1B;

// ---- message table and message line (messages.cpp) -----------------------------------
// MessageText and ShowError, defined here, are declared in base/errors.h for the folders below.
extern const uint8_t MessageTable[];  // number (2 bytes, low first), length, text; ends with 0
extern uint8_t MsgChars[VideoMaxCols + 1];  // MsgChars[1..]: the message line's text
extern int16_t MsgCol;                      // 1: where the next appended text starts

// At start-up (StartUp, just after KeyboardInit): MsgChars blank (not drawn), MsgCol 1,
// PromptInsert true.
void UiInit();
// MsgChars blanked (not drawn), MsgCol 1, and CursorPending set for the current window's cursor.
void ClearMessageLine();
// s (cut to 80) into MsgChars from MsgCol on, MsgCol past it, the hardware cursor after it.
void AppendMessage(const String& s);
// Row MessageRow drawn from MsgChars in MessageAttr.
void ShowMessageLine();
// The message line cleared, then s (cut to 80) put on it and drawn.
void ShowMessage(const String& s);
// Shows prompt and waits for a key of keys (letters folded to control codes) and returns it.
uint8_t AskKeyFromSet(const String& prompt, const KeySet& keys);  // 0 after an abort
// " Working" (message 327) on the message line.
void ShowWorking();

// ---- prompt line editor and questions (prompts.cpp) -------------------------------------
extern bool PromptInsert;  // start true; true: typed characters are inserted
// An extended key that edits a field and the control key it acts as there;
// any other extended key does nothing in a field.
struct PromptScanKey {
    uint8_t Scan, Key;
};
constexpr int PromptScanKeyCount = 10;
extern const PromptScanKey PromptScanKeys[PromptScanKeyCount];  // the field's extended keys

// The next key for a field: an extended key as its editing key (0: none); Esc once aborted.
uint8_t ReadPromptKey();
// Edits text at (col, row), width cells, at most maxlen characters (unseen unless visible), until
// Enter or Esc; Esc or an abort leaves text empty with CommandAborted set.
void EditField(int col, int row, int width, int maxlen, bool visible, String& text);
// prompt on the message line, its answer edited in text; AbortEnabled set; nothing once aborted.
void AskString(const String& prompt, int width, String& text);
// True for Y or ^Y, false for N; Esc answers false and sets CommandAborted; AbortEnabled set.
bool AskYesNo(const String& prompt);
int32_t ParseInteger(const String& s);  // error 36 and 0 when s is no integer
// Asks with current offered; a '+' or '-' makes a positive answer relative to current; 0 after
// Esc, an empty answer or error 36.
int32_t ReadInteger(const String& prompt, int32_t current);
