// tools/setup/areas.cpp: locating the installation areas and their shipped bytes.
#include "areas.h"

#include <algorithm>

namespace setup {

const char* const RoleNames[AttrRoles] = {"text", "block", "status", "message"};

int AreaSize(AreaKind kind) {
    switch (kind) {
        case KeyboardAreaKind:
            return KeyboardAreaSize;
        case ScreenAreaKind:
            return ScreenAreaSize;
        default:
            return MainAreaSize;
    }
}

const char* AreaName(AreaKind kind) {
    switch (kind) {
        case KeyboardAreaKind:
            return "keyboard";
        case ScreenAreaKind:
            return "screen";
        default:
            return "main";
    }
}

// The marker is put together here at run time, so that this program's own file
// never holds a length-prefixed marker and is never taken for a viewer.
std::string AreaMarker(AreaKind kind) {
    std::string word = kind == KeyboardAreaKind ? "KEYBOARD"
                       : kind == ScreenAreaKind ? "SCREEN"
                                                : "MAIN";
    std::string text = word + " INSTALLATION" + " AREA";
    return std::string(1, char(text.size())) + text;
}

Bytes ShippedArea(AreaKind kind) {
    std::string marker = AreaMarker(kind);
    Bytes area(marker.begin(), marker.end());
    if (kind == KeyboardAreaKind) {
        area.push_back(0x00);
        area.push_back(0x02);
        Bytes table = BuildTable(ShippedTable());
        area.insert(area.end(), table.begin(), table.end());
    } else if (kind == ScreenAreaKind) {
        static const uint8_t rest[] = {
            0,    0x07, 0x0F, 0x70, 0x07, 0x70, 0x07, 0x0F, 0x70,  // monochrome
            0x0F, 0x0F, 0x0F, 0x01, 0x0F, 0x0F, 0x0F, 0x0F, 0x1E,
            0x17, 0x38, 0x0F, 0x4A, 0x70, 0x78, 0x1F,  // colour
            0x71, 0x1F, 0x14, 0x7F, 0x15, 0x16, 0x1D, 0x1A,
            0,  // NoSnow
            0,
        };
        area.insert(area.end(), std::begin(rest), std::end(rest));
    } else {
        static const uint8_t rest[] = {0, 20, 0, 0, 0, 0, 0, 1, 1};
        area.insert(area.end(), std::begin(rest), std::end(rest));
    }
    return area;
}

AreaPlaces FindAreas(const Bytes& image) {
    AreaPlaces places;
    for (int k = 0; k < AreaKinds; k++) {
        AreaKind kind = AreaKind(k);
        std::string marker = AreaMarker(kind);
        std::vector<size_t> at;
        for (auto p = image.begin();
             (p = std::search(p, image.end(), marker.begin(), marker.end())) != image.end(); ++p)
            at.push_back(size_t(p - image.begin()));
        std::string name = std::string("the ") + AreaName(kind) + " installation area";
        if (at.empty()) {
            places.Problem[k] = "no " + std::string(AreaName(kind)) +
                                " installation area (marker \"" + marker.substr(1) +
                                "\" not found): not a pelix executable";
        } else if (at.size() > 1) {
            places.Problem[k] = name + "'s marker occurs " + std::to_string(at.size()) +
                                " times: which one pelix reads cannot be told";
        } else if (at[0] + size_t(AreaSize(kind)) > image.size()) {
            places.Problem[k] = name + " is cut off by the end of the file";
        } else {
            places.Found[k] = true;
            places.At[k] = at[0];
        }
    }
    return places;
}

}  // namespace setup
