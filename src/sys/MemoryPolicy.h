#pragma once

#include <cstddef>

// How the process takes memory from the system. A show decodes pictures of
// many sizes, megabytes each, one after another on several threads; the C
// library would keep the memory of each freed picture in the heap of the
// thread that freed it, for a later request, and a day's show would come to
// hold the sum of its largest moments. With this policy every block of
// blockOfItsOwn bytes or more is taken from the system on its own and given
// back as soon as it is freed; smaller blocks come from the heap and are kept
// there for reuse. Call at start-up; later calls move the threshold.
void ReturnLargeBlocksToTheSystem(std::size_t blockOfItsOwn);

// The threshold for a screen of width x height device pixels: above one frame
// of it at four bytes a pixel, with a quarter to spare, so that what a show
// passes around many times a second (the view's display, a transition's
// frames, the window's backing store) is reused from the heap without fresh
// page faults, while decoded pictures larger than that go back at once. At
// least the C library's own starting value (128 KiB), at most its largest
// (32 MiB).
std::size_t BlockOfItsOwnFor(int width, int height);
