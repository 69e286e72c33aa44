// platform/dos_names.cpp: DOS names on the host file system: the short form
// of a name component, the reserved device names, resolving a DOS name to host
// entries, and the DOS name of a host path.
//
// A DOS name is a drive ("X:", optional), then components separated by '\'
// (or '/'); a leading separator starts at the drive's root, otherwise at its
// current directory. Each component is matched against the host directory by
// short form; ".." is taken textually and stops at the drive's root.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/dos_internal.h"

static bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

static bool HasWildcard(const std::string& s) {
    return s.find_first_of("?*") != std::string::npos;
}

static char Upcase(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

static char Downcase(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string DosShortName(const std::string& component) {
    std::string s;
    for (char c : component)
        if (c != ' ') s += Upcase(c);
    // Trailing dots name nothing ("NAME." is NAME, as DOS takes it); dropped
    // first, they cannot leave a form that shortens again to something else.
    while (!s.empty() && s.back() == '.') s.pop_back();
    size_t dot = s.rfind('.');
    if (dot == std::string::npos) return s.substr(0, 8);
    return s.substr(0, dot).substr(0, 8) + "." + s.substr(dot + 1, 3);
}

// A reserved name is decided by the part before the first dot: CON.TXT is CON.
static DeviceKind DeviceOf(const std::string& component) {
    std::string s;
    for (char c : component) {
        if (c == '.') break;
        if (c != ' ') s += Upcase(c);
    }
    if (s == "NUL") return DeviceKind::Nul;
    if (s == "CON") return DeviceKind::Con;
    static const char* const others[] = {"PRN",  "AUX",  "COM1", "COM2", "COM3",
                                         "COM4", "LPT1", "LPT2", "LPT3"};
    for (const char* o : others)
        if (s == o) return DeviceKind::NotReady;
    return DeviceKind::None;
}

std::string DosHostPath(uint8_t drive, const std::vector<std::string>& comps) {
    std::string p = Drives[drive].Root;
    for (const std::string& c : comps) p += "/" + c;
    return p.empty() ? std::string("/") : p;
}

std::string DosHostPathOfResolved(const ResolvedName& r) {
    std::string dir = DosHostPath(r.Drive, r.Dir);
    if (r.Self || r.Last.empty()) return dir;
    return dir == "/" ? "/" + r.Last : dir + "/" + r.Last;
}

std::string DosDirForm(const std::vector<std::string>& comps) {
    std::string s;
    for (const std::string& c : comps) {
        if (!s.empty()) s += '\\';
        s += DosShortName(c);
    }
    return s;
}

std::string DosCleanHostPath(const char* path) {
    std::string p = path ? path : "";
    if (p.empty() || p[0] != '/') {
        std::string cwd = "/";
        if (char* c = getcwd(nullptr, 0)) {
            cwd = c;
            std::free(c);
        }
        p = cwd + "/" + p;
    }
    std::vector<std::string> comps;
    size_t i = 0;
    while (i < p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string c = p.substr(i, j - i);
        if (c == "..") {
            if (!comps.empty()) comps.pop_back();
        } else if (!c.empty() && c != ".") {
            comps.push_back(c);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& c : comps) out += "/" + c;
    return out.empty() ? std::string("/") : out;
}

// The host entry of directory dir whose short form is wanted; when several
// are, prefer (if given and among them), else the first in byte order. Returns
// 0, DosFileNotFound, or the code for a directory that cannot be listed.
static uint8_t FindEntry(const std::string& dir, const std::string& wanted,
                         const std::string* prefer, std::string* host) {
    DIR* d = opendir(dir.c_str());
    if (!d) {
        int err = errno;
        if (err == EACCES || err == EPERM) return DosAccessDenied;
        if (err == EMFILE || err == ENFILE) return DosTooManyFiles;
        return DosPathNotFound;
    }
    bool found = false, preferred = false;
    if (!wanted.empty()) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            if (preferred || (found && name > *host && !(prefer && name == *prefer))) continue;
            if (DosShortName(name) != wanted) continue;
            *host = name;
            found = true;
            preferred = prefer && name == *prefer;
        }
    }
    closedir(d);
    return found ? DosOk : DosFileNotFound;
}

static bool IsHostDir(const std::string& path, uint8_t* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = errno == EACCES ? DosAccessDenied : DosPathNotFound;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *error = DosPathNotFound;
        return false;
    }
    return true;
}

// Split a DOS name into its drive and components; the last piece is "" when
// the name ends in a separator or names no component at all ("D:").
static uint8_t ParseDosName(const char* name, uint8_t* drive, bool* absolute,
                            std::vector<std::string>* pieces) {
    std::string s = name ? name : "";
    *drive = CurrentDrive;
    if (s.empty()) return DosPathNotFound;
    if (s.size() >= 2 && s[1] == ':') {
        char c = Upcase(s[0]);
        if (c < 'A' || c > 'Z' || !Drives[c - 'A'].Mapped) return DosInvalidDrive;
        *drive = uint8_t(c - 'A');
        s.erase(0, 2);
    }
    *absolute = !s.empty() && IsSeparator(s[0]);
    size_t i = *absolute ? 1 : 0;
    pieces->clear();
    for (;;) {
        size_t j = i;
        while (j < s.size() && !IsSeparator(s[j])) j++;
        pieces->push_back(s.substr(i, j - i));
        if (j >= s.size()) break;
        i = j + 1;
    }
    return DosOk;
}

// A full name built from a drive's current directory must lead back to that
// directory, even where a sibling that sorts first shortens alike: on the
// current directory's own path, its component wins the tie.
static const std::string* OnCurrentPath(uint8_t drive, const std::vector<std::string>& comps) {
    const std::vector<std::string>& cur = Drives[drive].Cur;
    if (comps.size() >= cur.size() || !std::equal(comps.begin(), comps.end(), cur.begin()))
        return nullptr;
    return &cur[comps.size()];
}

// Step from directory comps into component piece; the piece must match a
// directory.
static uint8_t StepInto(uint8_t drive, std::vector<std::string>& comps, const std::string& piece) {
    if (piece == ".") return DosOk;
    if (piece == "..") {
        if (!comps.empty()) comps.pop_back();
        return DosOk;
    }
    if (piece.empty() || HasWildcard(piece)) return DosPathNotFound;
    std::string host;
    uint8_t e = FindEntry(DosHostPath(drive, comps), DosShortName(piece),
                          OnCurrentPath(drive, comps), &host);
    if (e) return e == DosFileNotFound ? uint8_t(DosPathNotFound) : e;
    comps.push_back(host);
    if (!IsHostDir(DosHostPath(drive, comps), &e)) return e;
    return DosOk;
}

// Resolve every component but the last into r.Dir; the last one is returned.
static bool ResolveDirPart(const char* name, ResolvedName* r, std::string* last) {
    bool absolute;
    std::vector<std::string> pieces;
    r->Error = ParseDosName(name, &r->Drive, &absolute, &pieces);
    if (r->Error) return false;
    if (!absolute) r->Dir = Drives[r->Drive].Cur;
    for (size_t i = 0; i + 1 < pieces.size(); i++) {
        r->Error = StepInto(r->Drive, r->Dir, pieces[i]);
        if (r->Error) return false;
    }
    *last = pieces.back();
    return true;
}

ResolvedName DosResolve(const char* name) {
    ResolvedName r;
    std::string last;
    if (!ResolveDirPart(name, &r, &last)) return r;
    if (last == "..") {
        if (!r.Dir.empty()) r.Dir.pop_back();
        last = ".";
    }
    // The directory must exist before anything in it, a device included, can
    // be named; the current directory may have gone meanwhile.
    if (!IsHostDir(DosHostPath(r.Drive, r.Dir), &r.Error)) return r;
    if (last.empty() || last == ".") {
        r.Self = r.Exists = true;
        return r;
    }
    if (HasWildcard(last)) {
        r.Error = DosFileNotFound;
        return r;
    }
    r.Device = DeviceOf(last);
    std::string wanted = DosShortName(last);
    if (r.Device != DeviceKind::None) {
        for (char c : wanted) r.Last += Downcase(c);
        return r;
    }
    uint8_t e =
        FindEntry(DosHostPath(r.Drive, r.Dir), wanted, OnCurrentPath(r.Drive, r.Dir), &r.Last);
    if (e == DosOk) {
        r.Exists = true;
    } else if (e == DosFileNotFound) {
        r.Last.clear();
        for (char c : wanted) r.Last += Downcase(c);
    } else {
        r.Error = e;
    }
    return r;
}

ResolvedName DosResolveDir(const char* name) {
    ResolvedName r;
    std::string last;
    if (!ResolveDirPart(name, &r, &last)) return r;
    if (!last.empty()) r.Error = StepInto(r.Drive, r.Dir, last);
    if (!r.Error && !IsHostDir(DosHostPath(r.Drive, r.Dir), &r.Error)) return r;
    r.Self = r.Exists = r.Error == DosOk;
    return r;
}

std::string DosNameOfHostPath(const char* hostPath) {
    std::string p = DosCleanHostPath(hostPath);
    std::string letter;
    std::string rest;
    for (uint8_t d : {uint8_t(3), uint8_t(2)}) {
        const DriveRec& drive = Drives[d];
        if (!drive.Mapped) continue;
        if (drive.Root.empty() || p == drive.Root) {
            rest = drive.Root.empty() ? p : std::string();
        } else if (p.compare(0, drive.Root.size() + 1, drive.Root + "/") == 0) {
            rest = p.substr(drive.Root.size());
        } else {
            continue;
        }
        letter = std::string(1, char('A' + d));
        break;
    }
    if (letter.empty()) return std::string();
    std::string out = letter + ":\\";
    size_t i = 1;
    bool first = true;
    while (i < rest.size()) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        std::string c = rest.substr(i, j - i);
        // A host name holding a DOS separator cannot be expressed.
        if (c.find('\\') != std::string::npos) return std::string();
        if (!first) out += '\\';
        out += DosShortName(c);
        first = false;
        i = j + 1;
    }
    return out;
}

std::string DosHostPathOf(const char* dosName) {
    ResolvedName r = DosResolve(dosName);
    return r.Error ? std::string() : DosHostPathOfResolved(r);
}
