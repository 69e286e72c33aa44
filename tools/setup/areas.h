// tools/setup/areas.h: the three installation areas of a pelix executable, found
// in the file's bytes by their length-prefixed marker texts, and their shipped
// contents.
//
// Keyboard area (541 bytes): marker length 26 and text, the word 0x0200, the
// 512-byte key table space. Screen area (60): marker length 24 and text, 0, the
// monochrome table (16 attributes), the colour table (16), NoSnow, 0. Main area
// (32): marker length 22 and text, 0, a reserved word, the default extension
// (length and 3 characters), the insert-mode and auto-indent defaults.
#pragma once
#include <cstddef>
#include <string>

#include "keys.h"

namespace setup {

enum AreaKind { KeyboardAreaKind, ScreenAreaKind, MainAreaKind, AreaKinds };

constexpr int KeyboardAreaSize = 541, KeyTableOffset = 29;
constexpr int ScreenAreaSize = 60, MonoTableOffset = 26, ColourTableOffset = 42, NoSnowOffset = 58;
constexpr int MainAreaSize = 32, DefaultExtOffset = 26, InsertModeOffset = 30,
              AutoIndentOffset = 31;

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
