// input/globals.cpp: keyboard and key-sequence state; start values come from
// KeyboardInit and KeyTableInit.
#include "input/input.h"

uint8_t Typeahead[256];
uint16_t TypeaheadHead;
uint16_t TypeaheadTail;
int16_t QueuedKeys;
uint8_t AbortKey;
bool AbortEnabled;
bool AbortReporting;
uint8_t KeySeq[MaxSequenceKeys + 1];
uint8_t KeySeqLen;
volatile uint8_t* KeyTablePtr;
