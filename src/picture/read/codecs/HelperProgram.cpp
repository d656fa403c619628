/*
 * Runs a helper's side of one decode from its pixel budget to its exit status. The input is
 * gathered in memory as a whole, since its length is not known beforehand, and each record goes
 * out through WriteHelperOutput, which finishes short writes. The record functions keep no state,
 * so the caller must call them in the order the exchange sets. Both endings, success and failure,
 * leave through FinishHelper.
 */
#include "picture/read/codecs/HelperProgram.h"

#include "picture/read/codecs/HelperReply.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VURIDEV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VURIDEV_ADDRESS_SANITIZER 1
#endif
#endif

std::int64_t HelperPixelBudget(int argc, char **argv, const char *usage)
{
    if (argc != 2)
        FailHelper(usage);
    char *end = nullptr;
    const long long maxPixels = std::strtoll(argv[1], &end, 10);
    // The whole argument must be a number: "12x" stops at the x and is refused, and an empty
    // argument parses as 0 and fails the last test.
    if (!end || *end != '\0' || maxPixels <= 0)
        FailHelper("bad pixel budget");
    return maxPixels;
}

void LimitHelperMemory([[maybe_unused]] std::uint64_t bytes)
{
#ifndef VURIDEV_ADDRESS_SANITIZER
    // The hard limit is set along with the soft one, so an unprivileged process can lower it later
    // but not raise it again.
    const rlimit memory{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_AS, &memory);
#endif
}

bool ReadHelperInput(std::vector<std::uint8_t> &data)
{
    std::size_t got = 0;
    data.resize(1 << 20);
    for (;;) {
        // A full buffer doubles, so 1 MiB reaches the 2 GiB limit after eleven steps and few
        // copies are made.
        if (got == data.size()) {
            if (data.size() >= HelperMaxFileBytes)
                return false;
            data.resize(std::min(data.size() * 2, HelperMaxFileBytes));
        }
        const ssize_t n = read(STDIN_FILENO, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Cuts off the unused tail, so that data.size() is the file's length; empty input gives an
    // empty vector.
    data.resize(got);
    return true;
}

bool WriteHelperOutput(const void *data, std::size_t size)
{
    const auto *p = static_cast<const std::uint8_t *>(data);
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A pipe may take only part of the data, so the next write starts behind the bytes already
        // taken.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteSizeRecord(std::uint32_t width, std::uint32_t height)
{
    THelperSizeRecord size;
    size.Width = width;
    size.Height = height;
    return WriteHelperOutput(&size, sizeof size);
}

bool WriteProfileRecord(const std::uint8_t *profile, std::size_t size)
{
    if (size == 0 || size >= HelperMaxProfile)
        return false;
    THelperProfileRecord record;
    record.ProfileLength = static_cast<std::uint32_t>(size);
    return WriteHelperOutput(&record, sizeof record) && WriteHelperOutput(profile, size);
}

bool WriteDecodedRecord(std::uint32_t channels)
{
    THelperResultRecord result;
    result.Status = HelperDecoded;
    result.Channels = channels;
    return WriteHelperOutput(&result, sizeof result);
}

void FinishHelper(bool written)
{
    _exit(written ? 0 : 1);
}

void FailHelper(const char *text)
{
    THelperResultRecord result;
    result.Status = HelperFailed;
    // The length is cut before the record is written, because the record announces exactly the
    // number of text bytes that follow it.
    result.MessageLength =
        static_cast<std::uint32_t>(std::min<std::size_t>(std::strlen(text), HelperMaxMessage));
    const bool written =
        WriteHelperOutput(&result, sizeof result) && WriteHelperOutput(text, result.MessageLength);
    FinishHelper(written);
}
