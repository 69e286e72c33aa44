// base/errors.h: the error display and the message texts, as every folder calls
// them. The ui provides them (ui/messages.cpp, over its MessageTable); they are
// declared here so that the text store, which lies below the ui, can report a
// failure at once without including a higher folder.
#pragma once

#include "base/message_numbers.h"
#include "base/pstring.h"

String MessageText(int n);  // the text and one blank; " Message n " when absent
// Message n, "-" and the Esc notice until Esc (at once after an abort); sets CommandFailed, empties
// the type-ahead ring before and after (QueuedKeys 0), clears the message line, sets CursorPending.
void ShowError(int n);
