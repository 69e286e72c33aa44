// Fuzz target: file names. The viewer's normaliser, path expansion and
// default extension on random strings, and the platform's short names and name
// resolution on random host names inside the sandbox.
//
// Input: a selector byte, then a string. The selector picks the current
// directory, the default extension and which half runs.
#include <set>

#include "fuzz_support.h"

namespace {

bool Upper(const NameStr& n) {
    for (int i = 1; i <= n.Len; i++)
        if (n[i] >= 'a' && n[i] <= 'z') return false;
    return true;
}

std::string Text(const NameStr& n) {
    std::string s;
    for (int i = 1; i <= n.Len; i++) s += (n[i] >= 0x20 && n[i] < 0x7F) ? char(n[i]) : '.';
    return "\"" + s + "\"";
}

// A name as typed at a prompt: at most 64 characters.
NameStr Typed(const std::string& s) {
    NameStr n;
    n.Clear();
    n.Set(reinterpret_cast<const uint8_t*>(s.data()), int(s.size()));
    return n;
}

void ViewerNames(uint8_t sel, const std::string& s) {
    // A current directory deep enough that expansion has to cut.
    static const char* const dirs[] = {"D:\\", "C:\\", "D:\\SUB", "D:\\SUB\\DEEPER.DIR\\ABCDEFGH"};
    static const char* const exts[] = {"TXT", "", "A", "PAS"};
    HeadlessRun([&] {
        ChangeDir(Str<64>(dirs[sel & 3]));
        ExtStr ext;
        ext.Clear();
        ext.Set(exts[(sel >> 2) & 3]);

        NameStr n = Typed(s);
        NormalizeFileName(n);
        fuzz::Check(n.Len <= 64, "normalised name longer than 64");
        fuzz::Check(Upper(n), "normalised name not upper case: " + Text(n));
        fuzz::Check(n.Find(' ') == 0, "normalised name holds a blank: " + Text(n));
        int dot = -1;
        bool has = HasExtension(n, &dot);
        fuzz::Check(dot >= 0 && dot <= n.Len, "extension dot outside the name");
        fuzz::Check(!has || dot > 0, "an extension without a dot");
        AddDefaultExt(ext, n);
        fuzz::Check(n.Len <= 64, "name with default extension longer than 64");

        NameStr e = ExpandPath(Typed(s));
        fuzz::Check(e.Len <= 64, "expanded path longer than 64");
        int d2 = 0;
        HasExtension(Typed(s), &d2);
        fuzz::Check(d2 >= 0 && d2 <= int(s.size() < 64 ? s.size() : 64), "dot outside the name");
    });
    fuzz::Check(DosOpenHandles() == 0, "a handle left open");
}

// Random host names: each gets one DOS name, 8.3 and unique in its directory,
// that reaches it again; a short form that names nothing reads the one entry
// that shortens to it, if exactly one does; resolution stays inside the drive.
void HostNames(const std::string& s) {
    std::vector<std::string> names;
    size_t i = 0;
    while (i < s.size() && names.size() < 6) {
        size_t j = s.find('\n', i);
        if (j == std::string::npos) j = s.size();
        std::string c = s.substr(i, j - i);
        i = j + 1;
        if (c.empty() || c.size() > 200 || c == "." || c == ".." ||
            c.find('/') != std::string::npos || c.find('\0') != std::string::npos)
            continue;
        names.push_back(c);
    }
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& n : names) files.push_back({n, "x"});
    fuzz::ResetSandbox(files);
    const std::string start = fuzz::TheSandbox().Start;
    DosInit(start.c_str(), fuzz::TheSandbox().Root.c_str());

    std::set<std::string> given;
    const std::vector<std::string> listing = fuzz::Listing(start);
    for (const std::string& m : listing) {
        std::string dos = DosNameOfHostPath((start + "/" + m).c_str());
        fuzz::Check(dos.compare(0, 3, "D:\\") == 0, "no DOS name for host name \"" + m + "\"");
        std::string leaf = dos.substr(3);
        fuzz::Check(DosShortName(leaf) == leaf && leaf.find_first_of(" \\?*") == std::string::npos,
                    "DOS name \"" + leaf + "\" of \"" + m + "\" is no 8.3 name");
        fuzz::Check(given.insert(leaf).second, "DOS name \"" + leaf + "\" given twice");
        fuzz::Check(DosHostPathOf(dos.c_str()) == start + "/" + m,
                    "host name \"" + m + "\" as \"" + dos + "\" resolved to \"" +
                        DosHostPathOf(dos.c_str()) + "\"");
    }

    for (const std::string& n : names) {
        std::string shortName = DosShortName(n);
        fuzz::Check(shortName.size() <= 12, "short name longer than 8.3");
        fuzz::Check(shortName.find(' ') == std::string::npos, "short name holds a blank");
        fuzz::Check(DosShortName(shortName) == shortName,
                    "short form not stable for host name \"" + n + "\" -> \"" + shortName + "\"");
        size_t dot = shortName.rfind('.');
        fuzz::Check((dot == std::string::npos ? shortName.size() : dot) <= 8 &&
                        (dot == std::string::npos || shortName.size() - dot - 1 <= 3),
                    "short name's parts too long: \"" + n + "\" -> \"" + shortName + "\"");
        // Names that DOS cannot express: separators, wildcards, the relative
        // components, the device names, a form some entry bears as DOS name.
        if (shortName.empty() || shortName == "." || shortName == ".." ||
            shortName.find_first_of("\\?*") != std::string::npos || given.count(shortName))
            continue;
        std::string base = shortName.substr(0, shortName.find('.'));
        static const char* const devices[] = {"NUL",  "CON",  "PRN",  "AUX",  "COM1", "COM2",
                                              "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
        if (std::find(std::begin(devices), std::end(devices), base) != std::end(devices)) continue;

        std::vector<std::string> alike;
        for (const std::string& m : listing)
            if (DosShortName(m) == shortName) alike.push_back(m);
        const std::string typed = "D:\\" + shortName;
        if (alike.size() == 1) {
            std::string got = DosHostPathOf(typed.c_str());
            fuzz::Check(got == start + "/" + alike[0], "host name \"" + n + "\" as \"" + shortName +
                                                           "\" resolved to \"" + got + "\"");
        } else {
            uint16_t h = 0;
            uint8_t err = DosOpen(typed.c_str(), DosReadOnly, &h);
            if (err == DosOk) DosClose(h);
            fuzz::Check(err == DosFileNotFound,
                        "\"" + shortName + "\", shortened from several names, opened a file");
        }
    }

    // Whatever the string, a name resolves inside drive C: or not at all.
    for (const char* prefix : {"", "C:\\", "D:\\..\\..\\", "\\"}) {
        std::string p = DosHostPathOf((prefix + s.substr(0, 200)).c_str());
        const std::string& root = fuzz::TheSandbox().Root;
        fuzz::Check(p.empty() || p == root || p.compare(0, root.size() + 1, root + "/") == 0,
                    "a name resolved outside the drives: " + std::string(prefix) + " -> " + p);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static bool started = false;
    if (!started) {
        fuzz::ResetSandbox({});
        started = true;
    }
    const uint8_t sel = data[0];
    const std::string s(reinterpret_cast<const char*>(data + 1), size - 1);
    if (sel & 0x80) {
        HostNames(s);
        return 0;
    }
    fuzz::ResetSandbox({{"SUB/DEEPER.DIR/ABCDEFGH/F.TXT", "x"}});
    fuzz::StartViewer(1u << 20);
    fuzz::EscapesAtWaits(2);
    ViewerNames(sel, s);
    fuzz::CheckOutsideUntouched();
    return 0;
}
