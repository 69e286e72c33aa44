// platform/parallel.h: one piece of work split over the processors.
//
// The caller cuts the work into parts that touch disjoint memory and call
// nothing of the platform; RunParts runs them on helper threads and the
// caller's own, and returns when every part is done. The parts' writes are
// seen by the caller once it returns. Without helpers (one processor, or the
// host refused the threads) the caller runs every part itself.
#pragma once

// How many parts run at the same time: the caller and the helpers, at most
// MaxParallelParts. Starts the helpers on first use.
int PartsAtOnce();
constexpr int MaxParallelParts = 8;

// fn(arg, part) for each part from 0 to parts - 1 (at most MaxRunParts); back
// when all are done.
constexpr int MaxRunParts = 64;
void RunParts(int parts, void (*fn)(void* arg, int part), void* arg);
