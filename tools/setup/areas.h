// tools/setup/areas.h: the three installation areas of a pelix executable, found
// in the file's bytes by their length-prefixed marker texts, and their shipped
// contents. Their layout and shipped values are the viewer's own
// (install/layout.h).
#pragma once
#include <cstddef>
#include <string>

#include "install/layout.h"
#include "keys.h"

namespace setup {

enum AreaKind { KeyboardAreaKind, ScreenAreaKind, MainAreaKind, AreaKinds };

// The roles of attribute entries 0 to 3.
constexpr int AttrRoles = 4;
extern const char* const RoleNames[AttrRoles];  // "text", "block", "status", "message"

int AreaSize(AreaKind kind);
// "keyboard", "screen", "main": how messages name an area.
const char* AreaName(AreaKind kind);
// The length byte and the marker text that open the area.
std::string AreaMarker(AreaKind kind);
// The area as shipped, marker included.
Bytes ShippedArea(AreaKind kind);

// Where each area lies in the bytes of a file; Found false when it is missing.
struct AreaPlaces {
    bool Found[AreaKinds] = {};
    size_t At[AreaKinds] = {};
    std::string Problem[AreaKinds];  // why an area is not found (missing, twice, cut off)
};
AreaPlaces FindAreas(const Bytes& image);

}  // namespace setup
