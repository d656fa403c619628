#pragma once

// The helper programs' side of the exchange with the picture reader
// (HelperReply.h): the pixel budget from the command line, the memory limit,
// the file from standard input and the records to standard output. Shared by
// vuridev-hdphoto and vuridev-jxl; no Qt, nothing printed anywhere else.

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest file read: the reader refuses larger ones before it starts a
// helper.
inline constexpr std::size_t HelperMaxFileBytes = std::size_t(2) << 30;

// The pixel budget given as the only argument; fails with usage as the
// message when it is missing or not a positive number.
std::int64_t HelperPixelBudget(int argc, char **argv, const char *usage);

// Limits the address space to bytes, so that a damaged file cannot make the
// library take the machine's memory. May be called again to lower it. Not
// under AddressSanitizer, which reserves huge address ranges.
void LimitHelperMemory(std::uint64_t bytes);

// Reads the whole of standard input (at most HelperMaxFileBytes); false on a
// read error or a larger file.
bool ReadHelperInput(std::vector<std::uint8_t> &data);

// Writes all of data to standard output; false when the reader is gone.
bool WriteHelperOutput(const void *data, std::size_t size);

bool WriteSizeRecord(std::uint32_t width, std::uint32_t height);
// The profile record and the profile; false without writing for a profile
// the reader would refuse (empty or too long).
bool WriteProfileRecord(const std::uint8_t *profile, std::size_t size);
// The result record of a decoded picture; its rows follow.
bool WriteDecodedRecord(std::uint32_t channels);

// Ends the helper: status 0 when everything was written. _exit, so that no
// exit handler runs (in a sanitizer build one would report the library's
// lost allocations and change the exit status).
[[noreturn]] void FinishHelper(bool written);

// Writes a failure with text (Latin-1, cut at HelperMaxMessage bytes) and
// ends the helper.
[[noreturn]] void FailHelper(const char *text);
