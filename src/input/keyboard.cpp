// input/keyboard.cpp: the type-ahead ring, keyboard polling and the abort key.
//
// Typeahead is a ring of 256 bytes: empty when head = tail, full when head + 1 =
// tail (mod 256), so it holds at most 255 bytes. Typed keys enter at the head;
// keys the program makes up itself are put in front of the tail and counted in
// QueuedKeys, so that the commands they drive know no person is typing.
#include "display/display.h"
#include "input/input.h"
#include "platform/console.h"
#include "text/text_store.h"
#include "ui/ui.h"

// At most this many bytes are moved per poll, so a burst of keys never holds
// the program up.
static constexpr int KeysPerPoll = 6;

static bool TypeaheadFull() {
    return ((TypeaheadHead + 1) & 0xFF) == (TypeaheadTail & 0xFF);
}

// Empty ring, nothing queued, the abort key idle (start-up).
void KeyboardInit() {
    AbortReporting = false;
    AbortEnabled = false;
    QueuedKeys = 0;
    TypeaheadHead = 0;
    TypeaheadTail = 0;
    for (uint8_t& b : Typeahead) b = 0;
}

// Moves up to six waiting keys from the console into the ring; keys that do not
// fit stay with the console. True when the ring is not empty.
bool PollKeyboard() {
    int n = 0;
    while (n < KeysPerPoll && !TypeaheadFull()) {
        if (!ConsoleKeyPressed()) break;
        n++;
        uint8_t k = ConsoleReadKey();
        // The abort key is recognised as it is moved, not as it is read: one
        // stored while aborting was off stays an ordinary key.
        if (k == AbortKey && (AbortEnabled || QueuedKeys != 0)) {
            ReportAbort();
        } else {
            Typeahead[TypeaheadHead & 0xFF] = k;
            TypeaheadHead = uint16_t((TypeaheadHead + 1) & 0xFF);
        }
    }
    return !TypeaheadEmpty();
}

// True when a key is waiting and drawing may give way to it.
bool KeyWaiting() {
    if (!InterruptOK) return false;
    if (!TypeaheadEmpty()) return true;
    return PollKeyboard();
}

// The next byte of the ring. Callers make sure one is there; on an empty ring
// the result is 0 and the ring is left alone.
uint8_t GetKey() {
    if (TypeaheadEmpty()) return 0;
    if (QueuedKeys > 0) QueuedKeys--;
    uint8_t k = Typeahead[TypeaheadTail & 0xFF];
    TypeaheadTail = uint16_t((TypeaheadTail + 1) & 0xFF);
    return k;
}

// Waits (sleeping in the console) for a byte; 0 and no byte taken when the
// command has been aborted. A new terminal size meanwhile redraws the windows.
uint8_t WaitKey() {
    while (!PollKeyboard() && !CommandAborted) {
        ConsoleIdle(-1);
        TakeNewScreenSize();
    }
    if (CommandAborted) return 0;
    return GetKey();
}

// Puts k in front of the ring, to be read next. Error 21 when the ring is full;
// k is then dropped.
void UngetKey(uint8_t k) {
    if (TypeaheadFull()) {
        ShowError(ErrTypeaheadOverflow);
        return;
    }
    TypeaheadTail = uint16_t((TypeaheadTail + 255) & 0xFF);
    Typeahead[TypeaheadTail] = k;
}

// Puts s in front of the ring, read in the order of s, and counts it in
// QueuedKeys. A string that does not fit is not queued at all: error 21, and
// the error display empties the ring, so no part of it and no count is left
// behind to pass later typed keys off as the program's own.
void QueueKeys(const String& s) {
    int used = (TypeaheadHead - TypeaheadTail) & 0xFF;
    if (used + s.Len > 255) {
        ShowError(ErrTypeaheadOverflow);
        return;
    }
    for (int i = s.Len; i >= 1; i--) UngetKey(s[i]);
    QueuedKeys = int16_t(QueuedKeys + s.Len);
}

// Error 37 and CommandAborted; the abort key typed while the message is up is
// dropped.
void ReportAbort() {
    if (AbortReporting) return;
    AbortReporting = true;
    CommandAborted = false;  // so that the error display waits for Esc
    ShowError(ErrAborted);
    CommandAborted = true;
    AbortReporting = false;
}
