// tools/setup/image_file.h: reading an executable, finding pelix on the PATH, and
// writing a patched copy safely (a temporary file next to the target, renamed
// into place, with the original's mode bits; the original kept as NAME.bak).
#pragma once
#include <string>

#include "keys.h"

namespace setup {

struct ImageFile {
    std::string Path;      // as named (for messages)
    std::string RealPath;  // symbolic links resolved: the file that is replaced
    Bytes Data;
    unsigned Mode = 0755;  // permission bits, kept by every copy written
    long Uid = -1, Gid = -1;
};

// The first executable file "pelix" in the directories of PATH; empty if none.
std::string FindOnPath(const std::string& name);
// Reads the whole file; false with *error when it cannot be read or is no
// regular file.
bool ReadImage(const std::string& path, ImageFile* image, std::string* error);
// Whether data is a whole ELF executable: every header table, segment and
// section it names lies within it (a cut copy is not). False with *why.
bool WholeExecutable(const Bytes& data, std::string* why);
// Writes data over the image's file, the previous contents kept in RealPath +
// ".bak" (taking that name only once the new file is ready to take its place;
// a link at that name is replaced, never followed; the older backup is back
// when the replace fails at the last step); or,
// when out is not empty, to out alone. Only regular files are replaced (links
// followed), each keeping its mode and owner; a new out gets the image's mode.
// False with *error, and the target untouched, when any step fails. *written
// names the file written, *backup the backup (empty when none).
bool WriteImage(const ImageFile& image, const Bytes& data, const std::string& out,
                std::string* written, std::string* backup, std::string* error);
// Removes the temporaries of writes under way (from a signal handler: async-signal-safe).
void RemoveTemporaries();

}  // namespace setup
