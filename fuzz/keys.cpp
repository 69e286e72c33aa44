// Fuzz target: random key streams driving the whole viewer.
//
// The viewer starts as from the command line on a small text in the sandbox's
// drive D: (C: is the sandbox too), with a small heap, and reads the input as
// keystroke bytes. Every time the main loop comes to rest the text store is
// checked; at the end the texts are freed and the heap must be as it was
// before the first text, no handle may be open, and nothing outside the
// sandbox may have changed.
//
// The first byte picks the heap (a small one makes opening and splitting run
// out of memory) and the adapter: colour with EGA, colour without (retrace
// waits), or monochrome.
#include "fuzz_support.h"

namespace {

std::string SmallText() {
    std::string s;
    for (int i = 1; i <= 60; i++) {
        s += "line " + std::to_string(i) + " of the small text, with words";
        if (i % 7 == 0) s += std::string(size_t(90 + i), 'x');  // wider than the screen
        s += "\r\n";
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    static const uint32_t heaps[] = {48u << 10, 128u << 10, 2u << 20, 2u << 20};
    static const std::string text = SmallText();
    fuzz::ResetSandbox(
        {{"small.txt", text}, {"other.txt", "one\r\ntwo\r\n"}, {"sub/in.txt", "in"}});
    const uint8_t sel = data[0];
    fuzz::StartViewer(heaps[sel & 3], {fuzz::TheSandbox().Start + "/small.txt"}, (sel & 4) ? 7 : 3,
                      (sel & 8) == 0);
    HeadlessRun([] { QueueCommandLine(); });

    HeadlessType(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    // Whatever the keys left open (a prompt, an error display, a question),
    // these leave it, so that the viewer comes to rest in its main loop.
    fuzz::EscapesAtWaits(32);
    fuzz::AtRest = false;
    HeadlessEnd end = HeadlessRun([] { fuzz::CheckedMainLoop(1); });
    fuzz::Check(end != HeadlessEnd::Halted, "the viewer halted");
    fuzz::CheckOutsideUntouched();
    // Ended by a command (the last window closed) or asleep in the main loop.
    fuzz::Check(end == HeadlessEnd::Returned || fuzz::AtRest,
                "the viewer still waits inside a command after 32 escapes");
    if (fuzz::AtRest) {
        fuzz::CheckAtRest("at the end");
    } else {
        // The closing command ended the loop before any idle pass.
        fuzz::CheckStore("after the last window closed");
        fuzz::Check(DosOpenHandles() == 0, "a file handle is still open at the end");
    }
    fuzz::FreeAllTextsAndCheckHeap();
    return 0;
}
