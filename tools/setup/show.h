// tools/setup/show.h: attribute bytes in words, and the report of what an
// executable's installation areas hold.
#pragma once
#include <cstdint>
#include <string>

#include "areas.h"
#include "image_file.h"

namespace setup {

// "yellow on blue", "blinking white on red": the colour adapter's reading.
std::string DescribeColour(uint8_t attr);
// "normal", "bright reverse", "underline", "invisible": the monochrome reading.
std::string DescribeMono(uint8_t attr);
// A number (0x1E, 30) or "FG on BG" with the colour names DescribeColour uses,
// optionally after "blinking". False with *error otherwise.
bool ParseAttr(const std::string& text, uint8_t* attr, std::string* error);

// Prints the bindings, the attribute tables and the defaults of image to
// stdout; colour samples when stdout is a terminal. False when an area is
// missing or damaged (reported on stderr after what could be shown).
bool ShowImage(const ImageFile& image, const AreaPlaces& places);

}  // namespace setup
