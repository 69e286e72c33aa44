// tools/setup/main.cpp: pelix-setup, which shows and patches the installation
// areas of a pelix executable.
//
//   pelix-setup [-f EXE] [-o OUT] COMMAND ARGS...
//
// Every change is made on a copy of the file's bytes, checked, and written in
// one piece; a refused change writes nothing. Exit status: 0 done, 1 refused or
// failed, 2 wrong usage.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "areas.h"
#include "image_file.h"
#include "keys.h"
#include "show.h"

using namespace setup;

namespace {

constexpr int ExitDone = 0, ExitRefused = 1, ExitUsage = 2;

const char Usage[] =
    "usage: pelix-setup [-f EXE] [-o OUT] COMMAND [ARGS]\n"
    "\n"
    "  show [EXE]                  the key bindings, attributes and defaults\n"
    "  bind KEYS COMMAND           bind keys (\"^K B\", \"Ctrl-PgUp\", \"F7\") to a command\n"
    "  unbind KEYS                 remove the binding of exactly these keys\n"
    "  color ROLE ATTR [--mono]    set the text, block, status or message attribute\n"
    "  set default-ext EXT         the default file extension (\"\" or none: no extension)\n"
    "  set insert|autoindent on|off   the defaults of new windows\n"
    "  set nosnow on|off           never wait for the display retrace\n"
    "  reset [keys|screen|main]    the shipped values (all areas when none is named)\n"
    "\n"
    "  -f EXE    the executable to change (default: pelix on the PATH)\n"
    "  -o OUT    write the result to OUT and leave EXE as it is\n"
    "            (otherwise EXE is replaced and its old contents kept in EXE.bak)\n"
    "  --mono    color: change the monochrome table instead of the colour table\n";

struct Options {
    // An empty Exe means a search of the PATH, an empty Out means that the executable itself is
    // replaced.
    std::string Exe, Out;
    bool Mono = false;
    std::vector<std::string> Words;  // the command and its arguments
};

// Returns the exit status so that a command can end with return Fail(...); the bool functions call
// it for its message alone.
int Fail(const std::string& message) {
    std::fprintf(stderr, "pelix-setup: %s\n", message.c_str());
    return ExitRefused;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "pelix-setup: %s (pelix-setup --help lists the commands)\n",
                 message.c_str());
    return ExitUsage;
}

// Joins words[from] up to but not including words[to], one space between. It lets keys and
// attributes be typed unquoted: bind ^K B open-file gives "^K B" for the range 1 to 3.
std::string Join(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; i++) s += (i > from ? " " : "") + words[i];
    return s;
}

// The executable, read, with its areas located. False after reporting why not.
bool LoadImage(const std::string& named, ImageFile* image, AreaPlaces* places) {
    std::string path = named;
    if (path.empty()) {
        path = FindOnPath("pelix");
        if (path.empty()) {
            Fail("no pelix on the PATH; name the executable with -f EXE");
            return false;
        }
    }
    std::string error;
    if (!ReadImage(path, image, &error)) {
        Fail(error);
        return false;
    }
    *places = FindAreas(image->Data);
    // True means only that the file was read. Areas may still be missing: show passes the places
    // on as they are, and main checks Found before any change.
    return true;
}

// The change is made in data; the caller has checked it. Writes unless nothing
// changed in place.
int Commit(const ImageFile& image, const Bytes& data, const Options& o, const std::string& what) {
    // Compares the whole file, so setting a value it already has makes no new backup. With -o the
    // copy is written even when unchanged, because OUT was asked for.
    if (o.Out.empty() && data == image.Data) {
        std::printf("%s: %s; the file already holds this, nothing written\n", image.Path.c_str(),
                    what.c_str());
        return ExitDone;
    }
    std::string written, backup, error;
    if (!WriteImage(image, data, o.Out, &written, &backup, &error)) return Fail(error);
    std::printf("%s: %s\n", written.c_str(), what.c_str());
    if (!backup.empty()) std::printf("the previous file is kept as %s\n", backup.c_str());
    return ExitDone;
}

// The places were found in image.Data but hold for its copies, since edits overwrite bytes in
// place and do not change the size. The pointer is good only until data is resized, and the area
// must have been found.
uint8_t* AreaIn(Bytes& data, const AreaPlaces& places, AreaKind kind) {
    return data.data() + places.At[kind];
}

// The key table of data, or false after reporting a damaged table.
bool TableOf(Bytes& data, const AreaPlaces& places, std::vector<Binding>* table) {
    std::string error;
    if (ParseTable(AreaIn(data, places, KeyboardAreaKind) + KeyTableOffset, table, &error))
        return true;
    Fail(error + "; `pelix-setup reset keys` restores the shipped table");
    return false;
}

void PutTable(Bytes& data, const AreaPlaces& places, const std::vector<Binding>& table) {
    // BuildTable gives the full table space, so entries left over from a longer table are
    // overwritten with zeros.
    Bytes space = BuildTable(table);
    std::copy(space.begin(), space.end(), AreaIn(data, places, KeyboardAreaKind) + KeyTableOffset);
}

std::string Describe(uint8_t code) {
    std::string name = CommandName(code);
    return name.empty() ? "code " + std::to_string(code) + " (no action in pelix)"
                        : name + " (" + std::to_string(code) + ")";
}

// Warnings for a command that has lost its last keys.
void WarnUnbound(const std::vector<Binding>& table, uint8_t code) {
    // Any other binding with the same code keeps the command reachable, so nothing is printed. The
    // table passed must be the list after the removal.
    for (const Binding& b : table)
        if (b.Code == code) return;
    if (code == CmdCloseWindow)
        std::fprintf(stderr,
                     "pelix-setup: warning: close-window has no keys left: "
                     "pelix cannot be left from the keyboard\n");
    else if (code == CmdOpenFile)
        std::fprintf(stderr,
                     "pelix-setup: warning: open-file has no keys left: pelix will "
                     "not open the files named on its command line\n");
    else if (code == CmdAbort)
        std::fprintf(stderr, "pelix-setup: note: abort has no keys left: ^U aborts\n");
    else if (!CommandName(code).empty())
        std::fprintf(stderr, "pelix-setup: note: %s has no keys left\n", CommandName(code).c_str());
}

int Bind(ImageFile& image, const AreaPlaces& places, const Options& o) {
    const std::vector<std::string>& w = o.Words;
    if (w.size() < 3) return UsageError("bind needs KEYS and a COMMAND");
    // The last word is the command and all between are keys, so a command name typed in several
    // words must be quoted or hyphenated.
    std::string keysText = Join(w, 1, w.size() - 1), error;
    Bytes keys;
    uint8_t code;
    if (!ParseKeys(keysText, &keys, &error)) return Fail(error);
    if (!ParseCommand(w.back(), &code, &error)) return Fail(error);
    // Edited in a copy, so that image.Data remains for Commit to compare with.
    Bytes data = image.Data;
    std::vector<Binding> table;
    if (!TableOf(data, places, &table)) return ExitRefused;
    // Comes before the insert because it also checks the room: PutTable does not, and a table too
    // long would lose its end.
    if (!CheckNewBinding(table, keys, &error)) return Fail(error + "; nothing written");
    InsertBinding(&table, {keys, code});
    PutTable(data, places, table);
    return Commit(image, data, o, "bound " + FormatKeys(keys) + " to " + Describe(code));
}

int Unbind(ImageFile& image, const AreaPlaces& places, const Options& o) {
    const std::vector<std::string>& w = o.Words;
    if (w.size() < 2) return UsageError("unbind needs KEYS");
    std::string error;
    Bytes keys;
    if (!ParseKeys(Join(w, 1, w.size()), &keys, &error)) return Fail(error);
    Bytes data = image.Data;
    std::vector<Binding> table;
    if (!TableOf(data, places, &table)) return ExitRefused;
    // Splits the table by exact key bytes: unbinding "^K" leaves "^K B" alone, and duplicates of
    // the same keys are all removed, their codes gathered in lost.
    std::vector<Binding> kept;
    std::vector<uint8_t> lost;
    for (const Binding& b : table)
        if (b.Keys == keys)
            lost.push_back(b.Code);
        else
            kept.push_back(b);
    if (lost.empty()) return Fail(FormatKeys(keys) + " is not bound; nothing written");
    // No size check is needed, since removing entries from a table that parsed can only shorten
    // it.
    PutTable(data, places, kept);
    int rc = Commit(image, data, o, "unbound " + FormatKeys(keys) + " from " + Describe(lost[0]));
    if (rc == ExitDone)
        for (uint8_t code : lost) WarnUnbound(kept, code);
    return rc;
}

int Color(ImageFile& image, const AreaPlaces& places, const Options& o) {
    const std::vector<std::string>& w = o.Words;
    if (w.size() < 3) return UsageError("color needs a ROLE and an ATTR");
    int role = -1;
    // A role's index in RoleNames is also its offset in the attribute table, so the two must keep
    // the same order.
    for (int r = 0; r < AttrRoles; r++)
        if (w[1] == RoleNames[r]) role = r;
    if (role < 0) return Fail("unknown role \"" + w[1] + "\": text, block, status or message");
    uint8_t attr;
    std::string error;
    if (!ParseAttr(Join(w, 2, w.size()), &attr, &error)) return Fail(error);
    Bytes data = image.Data;
    int at = (o.Mono ? ScreenMonoTableOffset : ScreenColourTableOffset) + role;
    AreaIn(data, places, ScreenAreaKind)[at] = attr;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", attr);
    std::string what = std::string(o.Mono ? "monochrome " : "colour ") + RoleNames[role] +
                       " attribute " + hex + " (" +
                       (o.Mono ? DescribeMono(attr) : DescribeColour(attr)) + ")";
    return Commit(image, data, o, what);
}

// on/off words; -1 when value is neither.
int OnOff(const std::string& value) {
    // Three results, so that a misspelt value is refused by Set instead of read as off. Words
    // match in lower case only.
    for (const char* on : {"on", "yes", "true", "1"})
        if (value == on) return 1;
    for (const char* off : {"off", "no", "false", "0"})
        if (value == off) return 0;
    return -1;
}

// The characters a DOS file name may hold in its extension.
bool ExtensionChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    // The range test comes first, because strchr also finds the terminating zero of its list.
    // Lower case letters pass, and Set raises them.
    return u > 0x20 && u < 0x7F && !std::strchr(".\"/\\[]:|<>+=;,*?", c);
}

int Set(ImageFile& image, const AreaPlaces& places, const Options& o) {
    const std::vector<std::string>& w = o.Words;
    // An empty VALUE still counts as a word, which is how set default-ext "" clears the extension.
    if (w.size() != 3) return UsageError("set needs a NAME and one VALUE");
    const std::string& name = w[1];
    std::string value = w[2];
    Bytes data = image.Data;
    uint8_t* mainArea = AreaIn(data, places, MainAreaKind);
    std::string what;
    if (name == "default-ext") {
        // "none" is turned into the empty value before the length test, which its four letters
        // would fail.
        if (value == "none") value.clear();
        // One leading dot is dropped: ".txt" becomes "txt" and passes the length test; a second
        // dot is refused.
        if (!value.empty() && value[0] == '.') value.erase(0, 1);
        if (value.size() > 3) return Fail("default-ext " + value + ": at most 3 characters");
        for (char& c : value) {
            if (!ExtensionChar(c))
                return Fail("default-ext " + w[2] + ": '" + std::string(1, c) +
                            "' cannot be part of a file name's extension");
            c = char(std::toupper(static_cast<unsigned char>(c)));
        }
        // Stored as a length byte and three characters padded with zeros: "c" gives 1, 'C', 0, 0.
        mainArea[MainDefaultExtOffset] = uint8_t(value.size());
        for (int i = 0; i < 3; i++)
            mainArea[MainDefaultExtOffset + 1 + i] = i < int(value.size()) ? uint8_t(value[i]) : 0;
        what = "default extension " + (value.empty() ? std::string("none") : value);
    } else if (name == "insert" || name == "autoindent" || name == "nosnow") {
        // nosnow lies in the screen area, the other two in the main area; each is one byte, 0 or
        // 1.
        int v = OnOff(value);
        if (v < 0) return Fail(name + " " + value + ": give on or off");
        if (name == "nosnow")
            AreaIn(data, places, ScreenAreaKind)[ScreenNoSnowOffset] = uint8_t(v);
        else
            mainArea[name == "insert" ? MainInsertModeOffset : MainAutoIndentOffset] = uint8_t(v);
        what = name + " " + (v ? "on" : "off");
    } else {
        return Fail("unknown setting \"" + name + "\": default-ext, insert, autoindent or nosnow");
    }
    return Commit(image, data, o, what);
}

int Reset(ImageFile& image, const AreaPlaces& places, const Options& o) {
    const std::vector<std::string>& w = o.Words;
    if (w.size() > 2) return UsageError("reset takes at most one area");
    Bytes data = image.Data;
    std::string what;
    // With no area named, every kind is restored; otherwise only a match for the name, where
    // "keys" also stands for the keyboard area.
    for (int k = 0; k < AreaKinds; k++) {
        if (w.size() == 2 && w[1] != AreaName(AreaKind(k)) &&
            !(w[1] == "keys" && k == KeyboardAreaKind))
            continue;
        // The whole area is overwritten without reading it, so reset works on a key table that
        // TableOf refuses.
        Bytes shipped = ShippedArea(AreaKind(k));
        std::copy(shipped.begin(), shipped.end(), AreaIn(data, places, AreaKind(k)));
        what += (what.empty() ? "" : ", ") + std::string(AreaName(AreaKind(k)));
    }
    if (what.empty()) return Fail("unknown area \"" + w[1] + "\": keys, screen or main");
    return Commit(image, data, o, what + " area as shipped");
}

// Options anywhere before "--"; the rest are the command's words.
bool ParseOptions(int argc, char** argv, Options* o, std::string* error, bool* help) {
    bool words = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Empty words and a lone "-" are kept as words: the first may be a value, the second a key
        // to bind. Anything after "--" is a word even with a leading dash.
        if (words || a.empty() || a[0] != '-' || a == "-") {
            o->Words.push_back(a);
        } else if (a == "--") {
            words = true;
        } else if (a == "-h" || a == "--help") {
            *help = true;
        } else if (a == "--mono") {
            o->Mono = true;
        } else if (a == "-f" || a == "-o" || a == "--file" || a == "--output") {
            // The next argument is taken as the name whatever it looks like, and a repeated option
            // overrides the earlier one.
            if (i + 1 >= argc) {
                *error = a + " needs a file name";
                return false;
            }
            (a == "-f" || a == "--file" ? o->Exe : o->Out) = argv[++i];
        } else if (a.rfind("--file=", 0) == 0) {
            o->Exe = a.substr(7);
        } else if (a.rfind("--output=", 0) == 0) {
            o->Out = a.substr(9);
        } else {
            *error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

// An ending signal removes the temporaries of a write under way, then ends
// the program as the signal would.
void EndBySignal(int sig) {
    RemoveTemporaries();
    // The default action must be back before the signal is raised again, or this handler would be
    // called once more. Dying by the signal shows the parent process the true cause.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file size limit a write fails (and is cleaned up) instead of
    // ending the program with its temporaries left.
    signal(SIGXFSZ, SIG_IGN);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(sig, EndBySignal);
    Options o;
    std::string error;
    bool help = false;
    // Parsing finishes first, so an unknown option is a usage error even beside --help.
    if (!ParseOptions(argc, argv, &o, &error, &help)) return UsageError(error);
    if (help) {
        std::fputs(Usage, stdout);
        return ExitDone;
    }
    if (o.Words.empty()) return UsageError("no command given");
    std::string command = o.Words[0];
    if (command == "colour") command = "color";
    static const char* const commands[] = {"show", "bind", "unbind", "color", "set", "reset"};
    bool known = false;
    // Checked before any file is read, so a misspelt command is a usage error, and the chain at
    // the end of main can leave Reset as its last case.
    for (const char* c : commands) known = known || command == c;
    if (!known) return UsageError("unknown command \"" + o.Words[0] + "\"");
    if (o.Mono && command != "color") return UsageError("--mono belongs to color");

    // show is handled ahead of the checks below, so that a file with a missing area still reaches
    // ShowImage.
    if (command == "show") {
        if (o.Words.size() > 2) return UsageError("show takes at most one EXE");
        // The EXE may come as a word or through -f, but not both.
        if (o.Words.size() == 2) {
            if (!o.Exe.empty()) return UsageError("show: EXE given twice");
            o.Exe = o.Words[1];
        }
        if (!o.Out.empty()) return UsageError("-o belongs to the commands that change a file");
        ImageFile image;
        AreaPlaces places;
        if (!LoadImage(o.Exe, &image, &places)) return ExitRefused;
        return ShowImage(image, places) ? ExitDone : ExitRefused;
    }

    ImageFile image;
    AreaPlaces places;
    if (!LoadImage(o.Exe, &image, &places)) return ExitRefused;
    // A change is made only to a file whose three areas are each found once.
    bool complete = true;
    // Runs through all areas instead of stopping at the first, so that each problem is reported.
    for (int k = 0; k < AreaKinds; k++)
        if (!places.Found[k]) {
            Fail(image.Path + ": " + places.Problem[k]);
            complete = false;
        }
    if (!complete) return Fail("nothing written");
    std::string why;
    // A cut file could still hold all three areas; it is refused here, before a command edits it.
    if (!WholeExecutable(image.Data, &why))
        return Fail(image.Path + ": not a whole executable (" + why + "); nothing written");
    if (command == "bind") return Bind(image, places, o);
    if (command == "unbind") return Unbind(image, places, o);
    if (command == "color") return Color(image, places, o);
    if (command == "set") return Set(image, places, o);
    return Reset(image, places, o);
}
