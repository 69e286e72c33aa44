// text/reading.h: a text that is still being read, as the commands see it.
//
// A file the open command reads goes on being read by the main loop once its first stretch is in
// (a file of up to 1 MB is read whole at once); files are read one after another.
// While it goes on the text holds the lines read so far, from the file's first line, and the
// message line says " Reading". Commands act on what is read; those that need more wait for it.
// The files' reader provides these (files/reader.cpp; files/files.h declares how a read starts,
// runs and ends). They are declared here, beside the texts they ask about, so that the commands
// below the files (going to a line, find) can wait for a read without including a higher folder.
#pragma once
#include <functional>

#include "text/text_store.h"

bool ReadingOn();                    // a read goes on in the main loop
bool ReadingText(const TextRec* t);  // ... into the text t
bool ReadingWaitsForInput();         // ... and its pipe sent nothing the last time it was read
LinePtr ReadingLastLine();           // the last record read so far; nil when no read goes on
// Reads on until enough() or the input is over, giving way only to the abort key (CommandAborted
// set, which ends the input: what was read stays). True when the input is over. Does not close the
// read, so that the lines a command holds stay valid.
bool WaitForReading(const std::function<bool()>& enough);
