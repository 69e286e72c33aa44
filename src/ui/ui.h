// ui/ui.h: the message table, the message line, the error display, prompts and
// questions.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "text/pstring.h"

// A set of key bytes.
struct KeySet {
    uint8_t Bits[32];
    bool Has(uint8_t k) const { return (Bits[k >> 3] >> (k & 7)) & 1; }
};
inline KeySet KeySetOf(std::initializer_list<uint8_t> keys) {
    KeySet s = {};
    for (uint8_t k : keys) s.Bits[k >> 3] = uint8_t(s.Bits[k >> 3] | (1 << (k & 7)));
    return s;
}
constexpr uint8_t EscKey = 0x1B;

// ---- message table and message line (messages.cpp) -----------------------------------
extern const uint8_t MessageTable[];  // number (2 bytes, low first), length, text; ends with 0
extern uint8_t MsgChars[256];         // MsgChars[1..255]: the message line's text
extern int16_t MsgCol;                // 1: where the next appended text starts

String MessageText(int n);  // the text and one blank; " Message n " when absent
void ClearMessageLine();
void AppendMessage(const String& s);
void ShowMessageLine();
void ShowMessage(const String& s);
void ShowError(int n);
uint8_t AskKeyFromSet(const String& prompt, const KeySet& keys);  // 0 after an abort
void ShowWorking();

// ---- prompt line editor and questions (prompts.cpp) -------------------------------------
extern bool PromptInsert;               // true: typed characters are inserted
extern const char PromptScanCodes[11];  // "sMtSGOKRwu"
extern const uint8_t PromptScanKeys[11];

uint8_t ReadPromptKey();
void EditField(int col, int row, int width, int maxlen, bool visible, String& text);
void AskString(const String& prompt, int width, String& text);
bool AskYesNo(const String& prompt);
int32_t ParseInteger(const String& s);  // error 36 and 0 when s is no integer
int32_t ReadInteger(const String& prompt, int32_t current);
