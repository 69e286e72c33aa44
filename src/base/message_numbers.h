// base/message_numbers.h: the numbers of the messages in the ui's MessageTable, for
// ShowError and MessageText. Below 300 are errors, from 301 on prompts and
// notices. The I/O result of a failed file operation is shown as an error
// number of its own, which is why 2, 3, 5, 100 and 101 carry the texts of
// those results.
#pragma once

// ---- errors ---------------------------------------------------------------------
constexpr int ErrFileNotFound = 2;        // " File not found"
constexpr int ErrPathNotFound = 3;        // " Path not found"
constexpr int ErrAccessDenied = 5;        // " File access denied"
constexpr int ErrTypeaheadOverflow = 21;  // "  Typeahead buffer overflow"
constexpr int ErrWindowTooSmall = 22;     // "  Window size too small"
constexpr int ErrNoBlock = 26;            // "  No block is defined"
constexpr int ErrBadMarkerNumber = 28;    // "  Invalid marker number"
constexpr int ErrMarkerNotSet = 29;       // "  Marker has not been set"
constexpr int ErrMarkerNotViewable = 30;  // "  Marker is not in a viewable window"
constexpr int ErrReadFromDevice = 34;     // "  Cannot read from a device"
constexpr int ErrNoMemory = 35;           // "  Insufficient memory"
constexpr int ErrBadInteger = 36;         // "  Invalid integer"
constexpr int ErrAborted = 37;            // "  Command aborted"
constexpr int ErrNotFound = 38;           // "  Not found"
constexpr int ErrLineTooLong = 41;        // "  Line too long"
constexpr int ErrExtWildcards = 49;       // "  Default extension may not contain wildcards"
constexpr int ErrOneWindow = 56;          // "  You only have one window open!"
constexpr int ErrDiskRead = 100;          // " Disk read error"
constexpr int ErrDiskWrite = 101;         // " Disk write error"
constexpr int ErrBackup = 104;            // "  Unable to create .BAK file"
constexpr int ErrTooSmallToDivide = 120;  // "  Window is too small to divide"
constexpr int ErrBadDirectory = 122;      // "  Invalid directory path"
constexpr int ErrNoMoreWindows = 127;     // "  Cannot create another window now"
constexpr int ErrCritical = 128;          // "  DOS critical error - Device not ready"
constexpr int ErrUnexpectedEnd = 153;     // "  !Unexpected end of file"
constexpr int ErrNameTooLong = 200;       // "  Too long: its DOS name would pass 64 characters"
constexpr int ErrNoSuchDirectory = 201;   // "  No such directory"
constexpr int ErrNamesAnother = 202;      // "  No such file, and its DOS name names another one"
constexpr int ErrNoDosName = 203;         // "  No such file, and a backslash has no DOS name"
constexpr int ErrNoHome = 204;            // "  No such home directory"
constexpr int ErrIsDirectory = 205;       // "  That is a directory, not a file"
constexpr int ErrFieldFull = 206;         // "  Too long for the field: it may have been cut"
constexpr int ErrShortWrite = 240;        // "  !Disk write error occurred"
constexpr int ErrCreateFailed = 241;      // "  !File creation error or directory full"

// ---- prompts and notices --------------------------------------------------------
constexpr int MsgNewFile = 301;           // " New File"
constexpr int MsgPressEsc = 305;          // " Press <Esc> to continue"
constexpr int MsgWriteBlockPrompt = 310;  // " Filename to Write to:"
constexpr int MsgGoToColumnPrompt = 311;  // " Go to Column number:"
constexpr int MsgGoToLinePrompt = 312;    // " Go to Line number:"
constexpr int MsgDirPrompt = 317;         // " New Drive or Pathname:"
constexpr int MsgOptionsPrompt = 318;     // " Options (UBWL):"
constexpr int MsgOverwrite = 319;         // " Overwrite file? (Y/N)"
constexpr int MsgOpenPrompt = 320;        // " Pathname of file:"
constexpr int MsgSearchPrompt = 323;      // " Search for:"
constexpr int MsgReading = 325;           // " Reading"
constexpr int MsgSearching = 326;         // " Searching"
constexpr int MsgWorking = 327;           // " Working"
constexpr int MsgRamBytesFree = 328;      // " RAM bytes free"
constexpr int MsgVersion = 343;           // " PELIX Version"
constexpr int MsgExtPrompt = 377;         // " 3 Character Extension:"
constexpr int MsgWriteTextPrompt = 386;   // " File Name to Write to:"
constexpr int MsgFilesWait = 390;         // " more files wait for"
constexpr int MsgFileWaits = 391;         // " more file waits for"
constexpr int MsgFilesFitLimit = 392;     // "(ulimit -v: files to ~", before a number
constexpr int MsgMiBShut = 393;           // " MiB)", after it
constexpr int MsgReaderWait = 394;        // " Waiting for a reader of the pipe"
constexpr int MsgAborts = 395;            // " aborts", after "- ^U"
constexpr int MsgFollowing = 396;         // " Following the end of the text - any key stops"
constexpr int MsgFollowShrank = 397;      // the file followed shrank
constexpr int MsgFollowReplaced = 398;    // another file took the name followed
constexpr int MsgFollowRewritten = 399;   // the file followed was written anew in place
