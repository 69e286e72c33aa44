// main/entry.cpp: the process entry. The options are answered or taken here,
// as Unix programs take them; the file names and the run's switches go to the
// run time, and the viewer starts.
#include <cstdio>
#include <cstring>
#include <string>

#include "main/main.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "platform/standard_input.h"

static const char HelpText[] =
    "usage: pelix [OPTION]... [--] [FILE]...\n"
    "       COMMAND | pelix [OPTION]...\n"
    "View text files, the first three each in its own window; ^O N (F6) opens\n"
    "the next one named, ^O A any other.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --dos          read every file as a DOS text (see below)\n"
    "  --cp437        show every text in code page 437, never as UTF-8\n"
    "  --80x25        keep the screen 80 x 25, drawn top left, in any terminal\n"
    "  -              read standard input as the first file\n"
    "  --             every argument after it is a file name\n"
    "\n"
    "With no FILE and standard input not a terminal, standard input is read.\n"
    "A file whose first line ends in LF alone is a Unix text: every LF ends a line,\n"
    "and it is written back with LF. Any other file is a DOS text: lines end in\n"
    "CR LF, a lone LF is a character, ^Z ends the text, and it is written with\n"
    "CR LF and a final ^Z. --dos reads every file as a DOS text.\n"
    "\n"
    "The screen is the terminal's size. A Unix text shows tabs, SGR colours (as\n"
    "ls --color and git --color write them) and man's overstrike bold; a UTF-8\n"
    "text shows characters. So pelix works as PAGER, MANPAGER and git's pager.\n"
    "\n"
    "  arrows, PgUp/PgDn, Home/End   move;  Ctrl-PgUp/Ctrl-PgDn  start/end of text\n"
    "  ^Q F  find      ^L  find again    ^J L  go to line    ^Q P  previous position\n"
    "  ^K 0-9  set marker   ^Q 0-9  go to marker   ^K B / ^K K  block begin / end\n"
    "  ^K W  write block   ^K N  write text as   ^O A  open file   ^O P  prev. window\n"
    "  ^J D  change directory   ^J E  default extension   ^K Q  close window / quit\n"
    "  ^O N, F6  next file named   ^J H  help: every key of this copy's key table\n"
    "  ^Q T  follow: stay at the end while the file grows or the pipe sends\n"
    "\n"
    "C: is /, D: is the directory pelix starts in. At a name prompt a name that\n"
    "starts with / or ~ or holds a / is a Linux path (~ is $HOME); others are DOS\n"
    "names. See pelix(1) for every key.\n";

static const char DashesArg[] = "--";
// The same file as a name "--" after the dashes; the run time would take the
// name itself for the dashes.
static char DashesFile[] = "./--";

int main(int argc, char** argv) {
    bool dashes = false, dos = false, cp437 = false, fixedScreen = false, standardInput = false;
    // The file names move to the front of argv, after argv[0]: never past the
    // argument being read.
    int files = 0;
    for (int i = 1; i < argc; i++) {
        char* a = argv[i];
        if (!dashes && a[0] == '-') {
            if (a[1] == '\0') {
                standardInput = true;
            } else if (std::strcmp(a, DashesArg) == 0) {
                dashes = true;
            } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
                std::fputs(HelpText, stdout);
                return 0;
            } else if (std::strcmp(a, "-V") == 0 || std::strcmp(a, "--version") == 0) {
                std::fputs("pelix " PELIX_VERSION "\n", stdout);
                return 0;
            } else if (std::strcmp(a, "--dos") == 0) {
                dos = true;
            } else if (std::strcmp(a, "--cp437") == 0) {
                cp437 = true;
            } else if (std::strcmp(a, "--80x25") == 0) {
                fixedScreen = true;
            } else {
                std::fprintf(stderr, "pelix: unknown option %s\nTry 'pelix --help'.\n", a);
                return 2;
            }
            continue;
        }
        argv[++files] = std::strcmp(a, DashesArg) == 0 ? DashesFile : a;
    }
    if (standardInput && StandardInputIsTerminal()) {
        std::fputs("pelix: standard input is a terminal; pipe or redirect a text into it\n",
                   stderr);
        return 2;
    }
    // With no file named, a pipe or a redirection is what the user wants to see;
    // with files named it is ignored.
    if (files == 0 && StandardInputRedirected()) standardInput = true;
    RuntimeStart(1, argv);
    // A name that would open some other file, or none, is refused before the
    // screen opens: the user sees why in the shell.
    std::string refusal;
    if (!RuntimeSetParams(files, argv + 1, &refusal)) {
        std::fprintf(stderr, "pelix: %s\n", refusal.c_str());
        return 1;
    }
    for (int i = 1; i <= ParamCount(); i++) {
        DosNameKind kind = DosKindOfName(ParamStr(i));
        const char* why = kind == DosNameKind::Directory          ? "is a directory"
                          : kind == DosNameKind::MissingDirectory ? "no such directory"
                                                                  : nullptr;
        if (why) {
            std::fprintf(stderr, "pelix: %s: %s\n", argv[i], why);
            return 1;
        }
    }
    OptionDos = dos;
    OptionCp437 = cp437;
    if (fixedScreen) ConsoleFixScreenSize();
    if (standardInput) ServeStandardInput(0);
    return PelixMain();
}
