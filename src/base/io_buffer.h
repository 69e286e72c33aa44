// base/io_buffer.h: the block buffer through which bytes pass between the text
// and the outside: the reader fills it from a file, the writers fill it from
// lines, and search copies a line into it to scan. Its contents matter only
// within one of those operations.
#pragma once
#include <cstdint>

constexpr int IoBufferSize = 4096;
// Bytes after position 4096 that a copy of a line near the block's end may
// read (the reader copies a short line as a fixed 128 bytes).
constexpr int IoBufferSlack = 128;
extern uint8_t
    IoBuffer[IoBufferSize + 1 + IoBufferSlack];  // positions 1..4096; reader, writers, search
