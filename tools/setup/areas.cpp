// tools/setup/areas.cpp: locating the installation areas and their shipped bytes.
#include "areas.h"

#include <algorithm>
#include <iterator>

namespace setup {

const char* const RoleNames[AttrRoles] = {"text", "block", "status", "message"};

// The default case answers for MainAreaKind and for any value outside the enum, so a kind added
// later is sized as the main area until it gets a case of its own.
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
    std::string word = kind == KeyboardAreaKind ? KeyboardMarkerWord
                       : kind == ScreenAreaKind ? ScreenMarkerWord
                                                : MainMarkerWord;
    std::string text = word + MarkerTail;
    // The length byte counts the text alone, not itself: a text of 20 characters gives the byte 20
    // and then the 20 characters, 21 bytes in all. The text must stay within 255 characters to fit
    // the count.
    return std::string(1, char(text.size())) + text;
}

Bytes ShippedArea(AreaKind kind) {
    std::string marker = AreaMarker(kind);
    Bytes area(marker.begin(), marker.end());
    if (kind == KeyboardAreaKind)
        area.insert(area.end(), std::begin(ShippedKeyboardFields), std::end(ShippedKeyboardFields));
    else if (kind == ScreenAreaKind)
        area.insert(area.end(), std::begin(ShippedScreenFields), std::end(ShippedScreenFields));
    else
        area.insert(area.end(), std::begin(ShippedMainFields), std::end(ShippedMainFields));
    // Resizing would also cut fields longer than the area, so the layout's sizes must cover marker
    // and fields together.
    area.resize(size_t(AreaSize(kind)), 0);  // the key table's terminator and free space
    return area;
}

// Each kind is judged by itself, so one missing area does not hide the others. Found is set only
// for a single marker with room for the whole area after it; otherwise Problem says why and At
// stays 0.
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
            // The size counts from the length byte, so an area ending exactly at the last byte of
            // the file still fits.
            places.Problem[k] = name + " is cut off by the end of the file";
        } else {
            places.Found[k] = true;
            places.At[k] = at[0];
        }
    }
    return places;
}

}  // namespace setup
