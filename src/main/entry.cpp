// main/entry.cpp: the process entry. Unix conventions (--help, --version) are
// answered here; everything else starts the viewer.
#include <cstdio>
#include <cstring>

#include "main/main.h"
#include "platform/runtime.h"

static const char HelpText[] =
    "usage: pelix [--] [FILE]...\n"
    "View up to three text files, each in its own window (more with ^O A).\n"
    "\n"
    "  arrows, PgUp/PgDn, Home/End   move;  Ctrl-PgUp/Ctrl-PgDn  start/end of text\n"
    "  ^Q F  find      ^L  find again    ^J L  go to line    ^Q P  previous position\n"
    "  ^K 0-9  set marker   ^Q 0-9  go to marker   ^K B / ^K K  block begin / end\n"
    "  ^K W  write block    ^K N  write text as    ^O A  open file   ^O P  previous window\n"
    "  ^J D  change directory   ^J E  default extension   ^K Q  close window / quit\n"
    "\n"
    "C: is /, D: is the directory pelix starts in. See pelix(1) for every key.\n";

int main(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(HelpText, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pelix 4.00A\n");
            return 0;
        }
    }
    RuntimeStart(argc, argv);
    return PelixMain();
}
