// platform/video_internal.h: the parts of the video state that only the
// back-ends set or read (adapter presence, the status port script, the
// displayed segment). Not for the viewer.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/video_cells.h"

// Whether BiosEgaInformation answers as an EGA-class BIOS. VideoReset makes it true.
void VideoSetEga(bool present);

// Values read in turn from port 0x3DA; the last one repeats. Empty = the built-in
// retrace cycle (VideoReset restores it). Setting a script restarts it and clears
// the read count.
void VideoSetStatusScript(const std::vector<uint8_t>& values);
uint64_t VideoStatusPortReads();

// The segment the display shows: 0xB000 in mode 7, else 0xB800.
uint16_t VideoDisplayedSegment();
// Its cells and glyphs, for presenting; reading through these does not count as a change.
const uint8_t* VideoDisplayedCells();
const VideoGlyph* VideoDisplayedGlyphs();
