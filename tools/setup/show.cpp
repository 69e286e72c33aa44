// tools/setup/show.cpp: attribute names and the report of `pelix-setup show`.
#include "show.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace setup {

namespace {

// PC colour numbers 0 to 15.
const char* const ColourNames[16] = {
    "black",     "blue",          "green",     "cyan",       "red",         "magenta",
    "brown",     "light-grey",    "dark-grey", "light-blue", "light-green", "light-cyan",
    "light-red", "light-magenta", "yellow",    "white",
};

// PC colour order to ANSI colour order (PC blue is 1, ANSI blue 4).
const int PcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Makes spellings comparable: lower case, no hyphens or underscores, and the first "gray" turned
// into "grey". "Light_Gray" becomes "lightgrey", the same as the table's "light-grey".
std::string Squeeze(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c != '-' && c != '_') r += char(std::tolower(static_cast<unsigned char>(c)));
    size_t g = r.find("gray");
    if (g != std::string::npos) r.replace(g, 4, "grey");
    return r;
}

// Both sides are squeezed, so the table can keep its readable names. An empty name matches nothing
// and gives -1, which is how ParseAttr notices a missing colour.
int ColourNumber(const std::string& name) {
    std::string n = Squeeze(name);
    for (int i = 0; i < 16; i++)
        if (Squeeze(ColourNames[i]) == n) return i;
    return -1;
}

std::string Hex2(unsigned b) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%02X", b & 0xFF);
    return s;
}

// The SGR codes a terminal uses for attr: as the viewer shows it in colour, or
// on a monochrome screen.
std::string Sgr(uint8_t attr, bool mono) {
    // Bits 0 to 3 are the foreground with 8 as its bright bit, bits 4 to 6 the background, and bit
    // 7 blinks. The leading code 0 clears whatever an earlier sample had set.
    int fg = attr & 0x0F, bg = (attr >> 4) & 7;
    std::string codes = "0";
    if (mono) {
        // No foreground on no background is hidden text, so it returns at once and bright or blink
        // bits add nothing.
        if ((fg & 7) == 0 && bg == 0) return "\x1b[0;8m";
        if (fg & 8) codes += ";1";
        if ((fg & 7) == 1 && bg == 0) codes += ";4";
        if ((fg & 7) == 0 && bg != 0) codes += ";7";
    } else {
        // For 0x1E the foreground is 14: bright, so 90 + PcToAnsi[6] = 93. The background is 1, so
        // 40 + PcToAnsi[1] = 44. The result is "0;93;44".
        codes += ";" + std::to_string((fg & 8 ? 90 : 30) + PcToAnsi[fg & 7]);
        codes += ";" + std::to_string(40 + PcToAnsi[bg]);
    }
    if (attr & 0x80) codes += ";5";
    return "\x1b[" + codes + "m";
}

// Colour needs a terminal on stdout, so redirected output stays free of escape codes. NO_COLOR
// turns it off when set to anything but an empty string.
bool UseColour() {
    const char* noColour = std::getenv("NO_COLOR");
    return isatty(STDOUT_FILENO) && !(noColour && *noColour);
}

// Never cuts: text that fills or exceeds the width still gets one space to separate it from what
// follows.
std::string Pad(const std::string& s, size_t width) {
    return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' ');
}

std::string Printable(const Bytes& b) {
    std::string s;
    for (uint8_t c : b) s += c > 0x20 && c < 0x7F ? std::string(1, char(c)) : "<" + Hex2(c) + ">";
    return s;
}

// Reports a damaged table too: the bindings that ParseTable left in table are listed first and the
// damage is named at the end.
void ShowKeys(const Bytes& area) {
    std::vector<Binding> table;
    std::string damage;
    bool sound = ParseTable(area.data() + KeyTableOffset, &table, &damage);
    std::printf("Key bindings: %zu entries, %d of %d bytes used\n", table.size(), TableBytes(table),
                KeyTableSpace);
    std::printf("  %5s %-20s %s\n", "Code", "Command", "Keys");
    // Joins the viewer's commands with the codes found in the table, so that both unbound commands
    // (shown as "-") and bound codes without an action get a row. The sort must precede unique,
    // which drops only neighbouring duplicates.
    std::vector<uint8_t> codes = NamedCommands();
    for (const Binding& b : table) codes.push_back(b.Code);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    for (uint8_t code : codes) {
        std::string keys;
        // Keys are listed in table order, so a command's first binding comes first.
        for (const Binding& b : table)
            if (b.Code == code) keys += (keys.empty() ? "" : ", ") + FormatKeys(b.Keys);
        std::string name = CommandName(code);
        std::printf("  %5d %-20s %s\n", code, name.empty() ? "(no action)" : name.c_str(),
                    keys.empty() ? "-" : keys.c_str());
    }
    for (size_t i = 0; i < table.size(); i++) {
        std::string p = EntryProblem(table, i);
        if (!p.empty())
            std::printf("  note: %s (code %d): %s\n", FormatKeys(table[i].Keys).c_str(),
                        table[i].Code, p.c_str());
    }
    if (!sound) std::printf("  damaged: %s; the viewer stops reading there\n", damage.c_str());
}

void ShowScreen(const Bytes& area) {
    bool colour = UseColour();
    std::printf("Screen attributes\n  %-8s %-34s %s\n", "Role", "Colour", "Monochrome");
    for (int r = 0; r < AttrRoles; r++) {
        uint8_t c = area[size_t(ScreenColourTableOffset + r)],
                m = area[size_t(ScreenMonoTableOffset + r)];
        std::string cs = Hex2(c) + "  " + DescribeColour(c);
        std::string ms = Hex2(m) + "  " + DescribeMono(m);
        // Padding is done before the escape codes are added, because printf would count their
        // bytes as width. The text takes 26 columns and " Sample " 8, which makes the 34 of the
        // heading.
        if (colour) {
            cs = Pad(cs, 26) + Sgr(c, false) + " Sample " + "\x1b[0m";
            ms = Pad(ms, 22) + Sgr(m, true) + " Sample " + "\x1b[0m";
            std::printf("  %-8s %s %s\n", RoleNames[r], cs.c_str(), ms.c_str());
        } else {
            std::printf("  %-8s %-34s %s\n", RoleNames[r], cs.c_str(), ms.c_str());
        }
    }
    uint8_t snow = area[ScreenNoSnowOffset];
    std::printf("  nosnow   %d (%s)\n", snow,
                snow ? "never wait for the display retrace"
                     : "wait for the retrace on colour adapters without EGA");
}

void ShowMain(const Bytes& area) {
    // The length byte comes from the file and may exceed the three characters that are stored, so
    // the copy below stops at 3.
    int n = area[MainDefaultExtOffset];
    Bytes ext(area.begin() + MainDefaultExtOffset + 1,
              area.begin() + MainDefaultExtOffset + 1 + (n > 3 ? 3 : n));
    std::printf("Defaults\n");
    std::printf("  default-ext  %s\n", ext.empty() ? "none" : Printable(ext).c_str());
    std::printf("  insert       %s\n", area[MainInsertModeOffset] ? "on" : "off");
    std::printf("  autoindent   %s\n", area[MainAutoIndentOffset] ? "on" : "off");
}

}  // namespace

std::string DescribeColour(uint8_t attr) {
    std::string s = std::string(ColourNames[attr & 0x0F]) + " on " + ColourNames[(attr >> 4) & 7];
    return attr & 0x80 ? "blinking " + s : s;
}

// Must classify attributes as Sgr does in mono mode, or the text would not match its sample.
// Examples: 0x07 is normal, 0x70 reverse, 0x01 underline, 0x0F bright, 0x00 invisible.
std::string DescribeMono(uint8_t attr) {
    int fg = attr & 0x0F, bg = (attr >> 4) & 7;
    if ((fg & 7) == 0 && bg == 0) return "invisible";
    std::string s;
    if ((fg & 7) == 0)
        s = (fg & 8) ? "bright reverse" : "reverse";
    else if ((fg & 7) == 1 && bg == 0)
        s = (fg & 8) ? "bright underline" : "underline";
    else
        s = (fg & 8) ? "bright" : "normal";
    return attr & 0x80 ? "blinking " + s : s;
}

// Tries a single word as a number first, then reads the text as "[blinking] COLOUR on COLOUR".
// *attr is set only on success and *error only on failure.
bool ParseAttr(const std::string& text, uint8_t* attr, std::string* error) {
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
        size_t end = i;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) end++;
        // The test drops the empty word that trailing spaces would leave.
        if (end > i) words.push_back(text.substr(i, end - i));
        i = end;
    }
    if (words.size() == 1) {
        const std::string& w = words[0];
        char* end = nullptr;
        // end stays null unless the word starts like a number, and that tells "yellow", which goes
        // on to the colour names, from a bad number. A leading 0 does not mean octal: "010" is 10.
        long v = -1;
        if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X'))
            v = std::strtol(w.c_str() + 2, &end, 16);
        else if (!w.empty() && std::isdigit(static_cast<unsigned char>(w[0])))
            v = std::strtol(w.c_str(), &end, 10);
        if (end && *end == '\0' && v >= 0 && v <= 255) {
            *attr = uint8_t(v);
            return true;
        }
        // The word began as a number but had characters left over, like "1E" without its 0x, or a
        // value above 255, so it is refused here and not tried as a colour.
        if (end) {
            *error = "attribute " + w + " is out of range (0 to 255, or 0x00 to 0xFF)";
            return false;
        }
    }
    size_t i = 0;
    bool blink = false;
    if (i < words.size() && (Squeeze(words[i]) == "blinking" || Squeeze(words[i]) == "blink"))
        blink = true, i++;
    std::string fg, bg;
    // Words are joined without a space, so "light blue" gives "lightblue" and matches the table's
    // "light-blue" once squeezed.
    for (; i < words.size() && Squeeze(words[i]) != "on"; i++) fg += words[i];
    bool on = i < words.size();
    // The first i++ steps over "on". Without an "on", i is already at the end, the loop does
    // nothing and the test of on below refuses the text.
    for (i++; i < words.size(); i++) bg += words[i];
    int f = ColourNumber(fg), b = ColourNumber(bg);
    if (!on || f < 0 || b < 0) {
        *error = "\"" + text +
                 "\" is no attribute: give a number (0x1E) or colours (\"yellow on blue\")";
        return false;
    }
    // The background has three bits, as bit 7 means blink; a 9 here would come out as blinking
    // blue. "yellow on blue" gives 1 << 4 | 14 = 0x1E, and with "blinking" in front 0x9E.
    if (b > 7) {
        *error = "background " + bg +
                 ": the background is one of the eight dark colours (black to light-grey)";
        return false;
    }
    *attr = uint8_t((blink ? 0x80 : 0) | (b << 4) | f);
    return true;
}

// Prints the areas that were found and returns false if one is missing, which main turns into exit
// status 1. A damaged key table does not affect the result.
bool ShowImage(const ImageFile& image, const AreaPlaces& places) {
    std::printf("%s\n\n", image.RealPath.c_str());
    bool ok = true;
    for (int k = 0; k < AreaKinds; k++) {
        if (!places.Found[k]) {
            ok = false;
            continue;
        }
        // Copied only after the Found test, since the place of a missing area must not be used.
        // The show functions then index from the start of their own area.
        Bytes area(image.Data.begin() + long(places.At[k]),
                   image.Data.begin() + long(places.At[k]) + AreaSize(AreaKind(k)));
        if (k == KeyboardAreaKind) ShowKeys(area);
        if (k == ScreenAreaKind) ShowScreen(area);
        if (k == MainAreaKind) ShowMain(area);
        if (k + 1 < AreaKinds) std::printf("\n");
    }
    // Flushed before anything goes to stderr, so that the problems appear after the report when
    // both streams end up in the same place.
    std::fflush(stdout);
    for (int k = 0; k < AreaKinds; k++)
        if (!places.Found[k])
            std::fprintf(stderr, "pelix-setup: %s: %s\n", image.Path.c_str(),
                         places.Problem[k].c_str());
    return ok;
}

}  // namespace setup
