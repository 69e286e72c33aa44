// platform/dos_shown_path.cpp: the host path of a DOS name as its user knows
// it, for a status line wider than the described one.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/standard_input.h"

int DosShownPath(const char* dosName, char* out, int room) {
    if (room <= 0) return 0;
    out[0] = 0;
    // Standard input, and a name no file answers to yet (NONAME, a new file),
    // keep the name the viewer gave them.
    if (IsStandardInputName(dosName)) return 0;
    std::string host = DosHostPathOf(dosName);
    struct stat st;
    if (host.empty() || stat(host.c_str(), &st) != 0) return 0;
    // Below the start directory (D:'s root) the path is relative to it.
    const DriveRec& d = Drives[3];
    if (d.Mapped && !d.Root.empty() && host.size() > d.Root.size() &&
        host.compare(0, d.Root.size(), d.Root) == 0 && host[d.Root.size()] == '/')
        host.erase(0, d.Root.size() + 1);
    // Nothing but printable characters reaches the screen's name field.
    for (char& c : host)
        if (uint8_t(c) < 0x20 || c == 0x7F) c = '?';
    int n = int(host.size()) < room - 1 ? int(host.size()) : room - 1;
    // Cut at the left: the end of a path says most.
    std::memcpy(out, host.data() + host.size() - size_t(n), size_t(n));
    out[n] = 0;
    return n;
}
