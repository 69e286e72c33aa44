// platform/dos_names.cpp: DOS names on the host file system: the short form
// of a name component, the reserved device names, resolving a DOS name to host
// entries, and the DOS name of a host path.
//
// A DOS name is a drive ("X:", optional), then components separated by '\'
// (or '/'); a leading separator starts at the drive's root, otherwise at its
// current directory. Each component is looked up among the DOS names of the
// host directory's entries (computed from a listing each time, so they follow
// the directory as it changes); ".." is taken textually and stops at the
// drive's root. A name already shown needs no listing: one look-up of its
// entry confirms it. One operation lists a directory at most once, and drops
// the listing when it returns.
//
// A DOS name once handed out or found for an entry keeps denoting that entry
// for the rest of the run, whatever other programs add meanwhile: entries
// that come later take the numbers still free. An alias whose entry has gone
// denotes nothing, and nothing may be written under it; a kept 8.3 name whose
// entry has gone is free again.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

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

// ---- the DOS names of a host directory ------------------------------------------

// A character a DOS name can hold (bytes of other code pages included).
static bool DosNameChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    for (const char* p = " \"*+,./:;<=>?[\\]|"; *p; p++)
        if (c == *p) return false;
    return true;
}

bool DosIsShortName(const std::string& host) {
    size_t dot = host.find('.');
    std::string base = host.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : host.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (char c : base + ext)
        if (!DosNameChar(c)) return false;
    return true;
}

static std::string Upper(const std::string& s) {
    std::string u;
    for (char c : s) u += Upcase(c);
    return u;
}

// Upper case, blanks removed, every character a DOS name cannot hold as '_'.
static std::string AliasChars(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ' ') continue;
        out += DosNameChar(c) ? Upcase(c) : '_';
    }
    return out;
}

// The entries of host directory dir, "." and ".." left out, in the order the
// host lists them. Returns 0 or the code for a directory that cannot be
// listed.
static uint8_t ListHostDir(const std::string& dir, std::vector<std::string>* names) {
    names->clear();
    DIR* d = opendir(dir.c_str());
    if (!d) {
        int err = errno;
        if (err == EACCES || err == EPERM) return DosAccessDenied;
        if (err == EMFILE || err == ENFILE) return DosTooManyFiles;
        return DosPathNotFound;
    }
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0) names->emplace_back(n);
    }
    closedir(d);
    return DosOk;
}

// The listings one operation has made, by host directory path. Other programs
// change directories meanwhile, so a listing lives only as long as the
// operation that made it.
struct Listings {
    struct Listed {
        uint8_t Error;                   // what ListHostDir returned
        std::vector<std::string> Names;  // the entries, when Error is 0
    };
    std::unordered_map<std::string, Listed> ByDir;
};

// The entries of dir, listed now or earlier in the same operation (*names is
// set either way). Returns what ListHostDir did.
static uint8_t ListingOf(Listings* ls, const std::string& dir,
                         const std::vector<std::string>** names) {
    auto [it, made] = ls->ByDir.try_emplace(dir);
    if (made) it->second.Error = ListHostDir(dir, &it->second.Names);
    *names = &it->second.Names;
    return it->second.Error;
}

// True when directory dir can be listed and holds entry host, told by the
// operation's listing if it has one, else without listing: the directory
// opened as a listing opens it (so one it cannot list fails alike), then the
// one name looked up in it by its exact bytes (a file system that folds case
// also finds it under another case). False may also mean that this could not
// tell (the directory not searchable, say): the caller then lists.
static bool StillThere(Listings* ls, const std::string& dir, const std::string& host) {
    auto it = ls->ByDir.find(dir);
    if (it != ls->ByDir.end()) {
        const std::vector<std::string>& names = it->second.Names;
        return !it->second.Error && std::find(names.begin(), names.end(), host) != names.end();
    }
    int fd = open(dir.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) return false;
    struct stat st;
    bool there = fstatat(fd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    close(fd);
    return there;
}

// Where the base of an alias of host name h begins (after leading dots), and
// the dot that starts its extension (npos if it has none).
static void AliasSplit(const std::string& h, size_t* lead, size_t* dot) {
    *lead = h.find_first_not_of('.');
    if (*lead == std::string::npos) *lead = 0;
    *dot = h.rfind('.');
    if (*dot != std::string::npos && *dot < *lead) *dot = std::string::npos;
}

// The first character of the base AliasParts makes of h; 0 if it is empty.
static char FirstAliasChar(const std::string& h) {
    size_t lead, dot;
    AliasSplit(h, &lead, &dot);
    size_t end = dot == std::string::npos ? h.size() : dot;
    for (size_t i = lead; i < end; i++)
        if (h[i] != ' ') return DosNameChar(h[i]) ? Upcase(h[i]) : '_';
    return 0;
}

// Upper(h) begins with prefix.
static bool StartsUpcased(const std::string& h, const std::string& prefix) {
    if (h.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); i++)
        if (Upcase(h[i]) != prefix[i]) return false;
    return true;
}

// The base (cut to 6) and extension an alias of host name h is made of.
static void AliasParts(const std::string& h, std::string* base, std::string* ext) {
    size_t lead, dot;
    AliasSplit(h, &lead, &dot);
    ext->clear();
    if (dot == std::string::npos) {
        *base = AliasChars(h.substr(lead));
    } else {
        *base = AliasChars(h.substr(lead, dot - lead));
        *ext = AliasChars(h.substr(dot + 1)).substr(0, 3);
    }
    *base = base->substr(0, 6);
}

// The DOS names shown in one host directory: each denotes its entry for the
// rest of the run (DosInit forgets them).
struct DirPins {
    std::unordered_map<std::string, std::string> ByDos;   // DOS name -> host name
    std::unordered_map<std::string, std::string> ByHost;  // host name -> DOS name
};
static std::unordered_map<std::string, DirPins> Pins;  // by host directory path

void DosForgetNames() {
    Pins.clear();
}

static DirPins* PinsOf(const std::string& dir) {
    auto it = Pins.find(dir);
    return it == Pins.end() ? nullptr : &it->second;
}

static void Pin(const std::string& dir, const std::string& dos, const std::string& host) {
    if (dos.empty()) return;
    DirPins& p = Pins[dir];
    if (p.ByHost.count(host) || p.ByDos.count(dos)) return;
    p.ByDos[dos] = host;
    p.ByHost[host] = dos;
}

// The name pinned for host in pins ("" when none).
static std::string PinnedName(const DirPins* pins, const std::string& host) {
    if (!pins) return std::string();
    auto it = pins->ByHost.find(host);
    return it == pins->ByHost.end() ? std::string() : it->second;
}

// The DOS name of every entry of a sorted listing ("" for one no alias is left
// for). Entries with a name pinned keep it, and every pinned name is taken.
// Names that already are 8.3 names keep them, the first in byte order
// where several upper-case alike; every other entry, in byte order, gets the
// first free BASE~N.EXT. A counter per base and extension keeps a directory
// of many names that shorten alike from being searched again for each.
static std::vector<std::string> GiveDosNames(const std::vector<std::string>& hosts,
                                             const DirPins* pins) {
    std::vector<std::string> dos(hosts.size());
    std::unordered_set<std::string> taken;
    if (pins) {
        for (const auto& [name, host] : pins->ByDos) taken.insert(name);
        for (size_t i = 0; i < hosts.size(); i++) dos[i] = PinnedName(pins, hosts[i]);
    }
    for (size_t i = 0; i < hosts.size(); i++)
        if (dos[i].empty() && DosIsShortName(hosts[i]) && taken.insert(Upper(hosts[i])).second)
            dos[i] = Upper(hosts[i]);
    std::unordered_map<std::string, unsigned> next;
    for (size_t i = 0; i < hosts.size(); i++) {
        if (!dos[i].empty()) continue;
        std::string base, ext;
        AliasParts(hosts[i], &base, &ext);
        unsigned& n = next[base + "." + ext];
        if (n == 0) n = 1;
        for (; n <= 9999999; n++) {
            std::string number = "~" + std::to_string(n);
            std::string alias = base.substr(0, 8 - number.size()) + number;
            if (!ext.empty()) alias += "." + ext;
            if (taken.insert(alias).second) {
                dos[i] = alias;
                break;
            }
        }
    }
    return dos;
}

// The entries, in byte order, whose aliases or kept names can begin with
// prefix (all of them for an empty prefix or one holding '~'). An alias
// beginning with a prefix free of '~' is only ever contested among these, so
// their names, given among themselves, are the names of the whole directory
// for every alias whose base is at least as long as the prefix.
static std::vector<std::string> Contenders(const std::vector<std::string>& hosts,
                                           const std::string& prefix) {
    std::vector<std::string> out;
    bool all = prefix.empty() || prefix.find('~') != std::string::npos;
    for (const std::string& h : hosts) {
        // Most entries of a large directory are told apart by their first
        // character, without building their upper-case form or alias.
        if (!all && FirstAliasChar(h) != prefix[0] && (h.empty() || Upcase(h[0]) != prefix[0]))
            continue;
        bool keep = all || StartsUpcased(h, prefix);
        if (!keep) {
            std::string base, ext;
            AliasParts(h, &base, &ext);
            keep = base.compare(0, prefix.size(), prefix) == 0;
        }
        if (keep) out.push_back(h);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What FindEntry returns for an alias shown for an entry that has gone since.
constexpr uint8_t PinnedGone = 0xFF;

// The host entry of directory dir that DOS name `wanted` denotes; with
// fallback, when none does, the one entry whose short form is wanted (if
// exactly one). Returns 0, DosFileNotFound, PinnedGone (without fallback),
// or the code for a directory that cannot be listed. A name found is pinned.
static uint8_t FindEntry(const std::string& dir, const std::string& wanted, bool fallback,
                         std::string* host, Listings* ls) {
    DirPins* pins = PinsOf(dir);
    if (pins && !wanted.empty()) {
        auto it = pins->ByDos.find(wanted);
        if (it != pins->ByDos.end() && StillThere(ls, dir, it->second)) {
            *host = it->second;
            return DosOk;
        }
    }
    const std::vector<std::string>* listed;
    uint8_t e = ListingOf(ls, dir, &listed);
    if (e) return e;
    const std::vector<std::string>& hosts = *listed;
    if (wanted.empty()) return DosFileNotFound;
    bool found = false, gone = false;
    size_t tilde = wanted.find('~');
    if (pins) {
        auto it = pins->ByDos.find(wanted);
        if (it != pins->ByDos.end()) {
            if (std::find(hosts.begin(), hosts.end(), it->second) != hosts.end()) {
                *host = it->second;
                return DosOk;
            }
            if (tilde != std::string::npos) {
                gone = true;
            } else {
                pins->ByHost.erase(it->second);
                pins->ByDos.erase(it);
            }
        }
    }
    if (gone) {
        // Nothing else may take the alias.
    } else if (tilde == std::string::npos) {
        // Every alias holds a '~': any other name can only be an 8.3 name kept.
        for (const std::string& h : hosts)
            if ((!found || h < *host) && DosIsShortName(h) && Upper(h) == wanted &&
                PinnedName(pins, h).empty()) {
                *host = h;
                found = true;
            }
    } else {
        std::vector<std::string> near = Contenders(hosts, wanted.substr(0, tilde));
        std::vector<std::string> dos = GiveDosNames(near, pins);
        for (size_t i = 0; i < near.size() && !found; i++)
            if (dos[i] == wanted) {
                *host = near[i];
                found = true;
            }
    }
    if (found) {
        Pin(dir, wanted, *host);
        return DosOk;
    }
    if (!fallback) return gone ? PinnedGone : uint8_t(DosFileNotFound);
    // The short form starts with the first character that is not a blank.
    int matches = 0;
    for (const std::string& h : hosts)
        if (!h.empty() && (h[0] == ' ' || Upcase(h[0]) == wanted[0]) && DosShortName(h) == wanted &&
            matches++ == 0)
            *host = h;
    if (matches == 1) return DosOk;
    host->clear();
    return DosFileNotFound;
}

// The DOS name of entry host of directory dir; "" when it has none (or is
// not there). The name is pinned.
static std::string DosNameOfEntry(const std::string& dir, const std::string& host, Listings* ls) {
    const DirPins* pins = PinsOf(dir);
    std::string pinned = PinnedName(pins, host);
    if (!pinned.empty() && StillThere(ls, dir, host)) return pinned;
    const std::vector<std::string>* listed;
    if (ListingOf(ls, dir, &listed)) return std::string();
    const std::vector<std::string>& hosts = *listed;
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) return std::string();
    if (!pinned.empty()) return pinned;
    if (DosIsShortName(host) && !(pins && pins->ByDos.count(Upper(host)))) {
        bool first = true;
        for (const std::string& h : hosts)
            if (h < host && DosIsShortName(h) && Upper(h) == Upper(host) &&
                PinnedName(pins, h).empty())
                first = false;
        if (first) {
            Pin(dir, Upper(host), host);
            return Upper(host);
        }
    }
    // Names are given among the entries that can contest the alias, widened
    // until the alias's base is no shorter than the prefix they share.
    std::string base, ext;
    AliasParts(host, &base, &ext);
    // A narrower set can only give a smaller number, so the base it leaves is
    // never shorter than the true one: the next try starts there.
    size_t k = base.size();
    for (;;) {
        std::vector<std::string> near = Contenders(hosts, base.substr(0, k));
        std::vector<std::string> dos = GiveDosNames(near, pins);
        size_t at = size_t(std::lower_bound(near.begin(), near.end(), host) - near.begin());
        const std::string& alias = dos[at];
        size_t cut = alias.find('~');
        if (k == 0 || (!alias.empty() && cut >= k)) {
            Pin(dir, alias, host);
            return alias;
        }
        k = alias.empty() || cut >= k ? k - 1 : cut;
    }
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

// Step from directory comps into component piece, which must name a
// directory: the one it denotes or, when it denotes nothing, the one entry
// that shortens to it.
static uint8_t StepInto(uint8_t drive, std::vector<std::string>& comps, const std::string& piece,
                        Listings* ls) {
    if (piece == ".") return DosOk;
    if (piece == "..") {
        if (!comps.empty()) comps.pop_back();
        return DosOk;
    }
    if (piece.empty() || HasWildcard(piece)) return DosPathNotFound;
    std::string host;
    uint8_t e = FindEntry(DosHostPath(drive, comps), DosShortName(piece), true, &host, ls);
    if (e) return e == DosFileNotFound ? uint8_t(DosPathNotFound) : e;
    comps.push_back(host);
    if (!IsHostDir(DosHostPath(drive, comps), &e)) return e;
    return DosOk;
}

// Resolve every component but the last into r.Dir; the last one is returned.
static bool ResolveDirPart(const char* name, ResolvedName* r, std::string* last, Listings* ls) {
    bool absolute;
    std::vector<std::string> pieces;
    r->Error = ParseDosName(name, &r->Drive, &absolute, &pieces);
    if (r->Error) return false;
    if (!absolute) r->Dir = Drives[r->Drive].Cur;
    for (size_t i = 0; i + 1 < pieces.size(); i++) {
        r->Error = StepInto(r->Drive, r->Dir, pieces[i], ls);
        if (r->Error) return false;
    }
    *last = pieces.back();
    return true;
}

// DosResolve within an operation that may have listed directories already.
static ResolvedName Resolve(const char* name, NameUse use, Listings* ls) {
    ResolvedName r;
    std::string last;
    if (!ResolveDirPart(name, &r, &last, ls)) return r;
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
    std::string wanted = DosShortName(last);
    std::string dir = DosHostPath(r.Drive, r.Dir);
    // A host file of the name is that file, even where the name is a device's.
    uint8_t e = FindEntry(dir, wanted, false, &r.Last, ls);
    if (e == PinnedGone) {
        // Shown for an entry that has gone: no write may give it to another.
        if (use == NameUse::Write) {
            r.Error = DosAccessDenied;
            return r;
        }
        e = DosFileNotFound;
    }
    if (e == DosFileNotFound) {
        r.Device = DeviceOf(last);
        if (r.Device == DeviceKind::None && use == NameUse::Read)
            e = FindEntry(dir, wanted, true, &r.Last, ls);
    }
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

ResolvedName DosResolve(const char* name, NameUse use) {
    Listings ls;
    return Resolve(name, use, &ls);
}

ResolvedName DosResolveDir(const char* name) {
    ResolvedName r;
    std::string last;
    Listings ls;
    if (!ResolveDirPart(name, &r, &last, &ls)) return r;
    if (!last.empty()) r.Error = StepInto(r.Drive, r.Dir, last, &ls);
    if (!r.Error && !IsHostDir(DosHostPath(r.Drive, r.Dir), &r.Error)) return r;
    r.Self = r.Exists = r.Error == DosOk;
    return r;
}

std::string DosDirForm(uint8_t drive, const std::vector<std::string>& comps) {
    std::string s;
    std::vector<std::string> upTo;
    Listings ls;
    for (const std::string& c : comps) {
        std::string dos = DosNameOfEntry(DosHostPath(drive, upTo), c, &ls);
        if (!s.empty()) s += '\\';
        s += dos.empty() ? DosShortName(c) : dos;
        upTo.push_back(c);
    }
    return s;
}

std::string DosNameOfHostPath(const char* hostPath, HostPathProblem* problem) {
    HostPathProblem dummy;
    if (!problem) problem = &dummy;
    *problem = HostPathProblem::None;
    std::string p = DosCleanHostPath(hostPath);
    uint8_t drive = 0;
    std::string rest;
    bool found = false;
    for (uint8_t d : {uint8_t(3), uint8_t(2)}) {
        const DriveRec& dr = Drives[d];
        if (!dr.Mapped) continue;
        if (dr.Root.empty() || p == dr.Root) {
            rest = dr.Root.empty() ? p : std::string();
        } else if (p.compare(0, dr.Root.size() + 1, dr.Root + "/") == 0) {
            rest = p.substr(dr.Root.size());
        } else {
            continue;
        }
        drive = d;
        found = true;
        break;
    }
    if (!found) {
        *problem = HostPathProblem::OutsideDrives;
        return std::string();
    }
    std::string out = std::string(1, char('A' + drive)) + ":\\";
    std::vector<std::string> comps;
    size_t i = 1;
    bool missing = false;
    Listings ls;
    while (i < rest.size()) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        std::string c = rest.substr(i, j - i);
        std::string dos;
        if (!missing) dos = DosNameOfEntry(DosHostPath(drive, comps), c, &ls);
        // A name not there yet is named by its short form, as a create makes it.
        if (dos.empty()) {
            if (c.find('\\') != std::string::npos) {
                *problem = HostPathProblem::NoDosName;
                return std::string();
            }
            missing = true;
            dos = DosShortName(c);
        }
        if (comps.size()) out += '\\';
        out += dos;
        comps.push_back(c);
        i = j + 1;
    }
    if (out.size() > size_t(MaxDosPath)) {
        *problem = HostPathProblem::TooLong;
        return std::string();
    }
    // The short form of a missing name must not reach some other file.
    if (missing) {
        ResolvedName r = Resolve(out.c_str(), NameUse::Read, &ls);
        if (!r.Error && r.Exists && DosHostPathOfResolved(r) != DosHostPath(drive, comps)) {
            *problem = HostPathProblem::NamesAnother;
            return std::string();
        }
    }
    return out;
}

std::string DosHostPathOf(const char* dosName) {
    ResolvedName r = DosResolve(dosName, NameUse::Read);
    return r.Error ? std::string() : DosHostPathOfResolved(r);
}

// ---- host paths typed at a prompt ------------------------------------------------

// The home directory "~" (user empty) or "~user" stands for; false when there
// is none.
static bool HomeOf(const std::string& user, std::string* home) {
    const char* dir = nullptr;
    if (user.empty()) {
        dir = std::getenv("HOME");
        if (!dir || !*dir) {
            struct passwd* pw = getpwuid(getuid());
            dir = pw ? pw->pw_dir : nullptr;
        }
    } else {
        struct passwd* pw = getpwnam(user.c_str());
        dir = pw ? pw->pw_dir : nullptr;
    }
    if (!dir || !*dir) return false;
    *home = dir;
    return true;
}

HostPathProblem DosNameOfTypedPath(const char* typed, char out[65]) {
    out[0] = '\0';
    std::string p = typed ? typed : "";
    if (!p.empty() && p[0] == '~') {
        size_t slash = p.find('/');
        std::string user = p.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        std::string home;
        if (!HomeOf(user, &home)) return HostPathProblem::NoHome;
        p = home + (slash == std::string::npos ? std::string() : p.substr(slash));
    } else if (p.empty() || p[0] != '/') {
        // The drive letters are fixed: C: (2) is the host root, D: (3) the start directory.
        uint8_t d = Drives[3].Mapped ? 3 : 2;
        p = DosHostPath(d, Drives[d].Cur) + "/" + p;
    }
    std::string clean = DosCleanHostPath(p.c_str());
    size_t cut = clean.rfind('/');
    std::string dir =
        cut == 0 || cut == std::string::npos ? std::string("/") : clean.substr(0, cut);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return HostPathProblem::NoDirectory;
    HostPathProblem problem = HostPathProblem::None;
    std::string dos = DosNameOfHostPath(clean.c_str(), &problem);
    if (problem != HostPathProblem::None) return problem;
    if (dos.empty() || dos.size() > size_t(MaxDosPath)) return HostPathProblem::TooLong;
    std::memcpy(out, dos.c_str(), dos.size() + 1);
    return HostPathProblem::None;
}

DosNameKind DosKindOfName(const char* dosName) {
    ResolvedName r = DosResolve(dosName, NameUse::Read);
    if (r.Error == DosPathNotFound) return DosNameKind::MissingDirectory;
    if (r.Error) return DosNameKind::Other;
    if (r.Self) return DosNameKind::Directory;
    if (!r.Exists || r.Device != DeviceKind::None) return DosNameKind::Other;
    struct stat st;
    if (stat(DosHostPathOfResolved(r).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return DosNameKind::Directory;
    return DosNameKind::Other;
}
