// tests/support/fixture.h: a fresh headless machine with the viewer started on
// it, and small helpers to type keys and read the screen.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/pc_keys.h"
#include "text/text_store.h"

struct ViewerOptions {
    HeadlessOptions Machine;
    std::vector<std::string> Args;  // host command-line arguments
    bool FirstWindow = true;        // run CreateFirstWindow after the start-up steps
    bool QueueArgs = false;         // run QueueCommandLine (needs the key table)
};

// HeadlessReset, the parameters, StartUp, then optionally
// CreateFirstWindow and QueueCommandLine. Every global starts afresh, and the
// installation areas get back the bytes they had when the process started.
void StartViewer(const ViewerOptions& options = ViewerOptions());
// HeadlessReset, the installation areas as shipped, and the parameters: what
// StartViewer does before StartUp, for tests that run the start-up themselves.
void ResetMachine(const ViewerOptions& options = ViewerOptions());
// The three installation areas (keyboard, main, screen) as at process start;
// undoes a test's in-memory patches.
void RestoreInstallationAreas();
// Type the keys and run the main loop until it waits for a key that never comes
// (or ends). Returns how it ended.
HeadlessEnd RunKeys(const std::string& keys);
// Run IdleWork passes until one runs to its end with nothing left to do (the
// screen is complete).
void SettleScreen();

// Keys as the BIOS delivers them.
inline std::string Ctrl(char c) {
    return std::string(1, char(CtrlKey(c)));
}
inline std::string Ext(uint8_t scan) {
    return std::string(1, char(ExtendedKeyByte)) + char(scan);
}
namespace Keys {
inline const std::string Esc = "\x1b", Enter = "\r";
inline const std::string Left = Ext(ScanLeft), Right = Ext(ScanRight), Up = Ext(ScanUp),
                         Down = Ext(ScanDown);
inline const std::string PgUp = Ext(ScanPgUp), PgDn = Ext(ScanPgDn), Home = Ext(ScanHome),
                         End = Ext(ScanEnd);
inline const std::string Ins = Ext(ScanIns), Del = Ext(ScanDel), CtrlLeft = Ext(ScanCtrlLeft),
                         CtrlRight = Ext(ScanCtrlRight);
inline const std::string CtrlHome = Ext(ScanCtrlHome), CtrlEnd = Ext(ScanCtrlEnd),
                         CtrlPgUp = Ext(ScanCtrlPgUp), CtrlPgDn = Ext(ScanCtrlPgDn);
inline const std::string F1 = Ext(ScanF(1)), F2 = Ext(ScanF(2)), F6 = Ext(ScanF(6)),
                         F7 = Ext(ScanF(7)), F8 = Ext(ScanF(8)), ShiftF3 = Ext(ScanShiftF(3)),
                         ShiftF6 = Ext(ScanShiftF(6));
}  // namespace Keys

// Replace the text of window w (its whole line list, shared or not) by these
// lines, built with the text store's own operations; cursor on line 1, column 1.
void SetText(WindowPtr w, const std::vector<std::string>& lines);
// A new line holding text[0..n) linked in after `after`; nil when the text
// store refuses it (error shown).
LinePtr AppendLine(LinePtr after, const char* text, int n);
// A record's characters, columns 1 to TextLength (a kept length includes trailing blanks).
std::string LineText(LinePtr line);
// The lines of w's text, in order.
std::vector<std::string> TextLines(WindowPtr w);
// Number of windows on the screen.
int WindowCount();
// The n-th line (from 1) of w's text, nil past the end.
LinePtr LineAt(WindowPtr w, int n);
// Screen row as text (80 characters) and attributes.
std::string ScreenRow(int row);
std::string ScreenAttrs(int row);  // 80 bytes of attributes

// A fixture that starts the viewer fresh for every test.
class ViewerTest : public ::testing::Test {
  protected:
    void SetUp() override { StartViewer(); }
};
