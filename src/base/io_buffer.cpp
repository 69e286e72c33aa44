// base/io_buffer.cpp: the block buffer shared by the reader, the writers and
// search; no start value (each use fills what it reads).
#include "base/io_buffer.h"

uint8_t IoBuffer[IoBufferSize + 1 + IoBufferSlack];
