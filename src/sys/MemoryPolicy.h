#pragma once

// How the process takes memory from the system. A show decodes pictures of
// many megabytes one after another, on several threads; the C library would
// keep the memory of each freed picture for its next request, in the heap of
// the thread that freed it, and a day's show would then hold the sum of its
// largest moments. With this policy every block of MappingThreshold bytes or
// more is taken from the system on its own and given back when it is freed.
// Taken again, its pages are fresh: a picture change on a 1920 x 1080 screen
// pays a few milliseconds of page faults for the transition's screen-sized
// images, which the engine gives back after each run. A threshold above one
// screen frame would spare it those, but leaves the many decoded sizes below
// it to pile up in the decoding threads' heaps.
// Call once at start-up, before any thread starts.
void ReturnLargeBlocksToTheSystem();

// The size from which a block is a mapping of its own: the C library's own
// starting value, which it would otherwise raise up to 32 MB after the first
// large block is freed.
inline constexpr int MappingThreshold = 128 * 1024;
