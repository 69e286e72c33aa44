// text/io_buffer.h: the block buffer through which bytes pass between the text
// and the outside: the reader fills it from a file, the writers fill it from
// lines, and search copies a line into it to scan. Its contents matter only
// within one of those operations.
#pragma once
#include <cstdint>

constexpr int IoBufferSize = 4096;
extern uint8_t IoBuffer[IoBufferSize + 1];  // positions 1..4096; reader, writers and search
