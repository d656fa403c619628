/*
 * Serves tick count and local time from a replaceable function each, falling back to the real
 * clock while that function is empty, so setting an empty one restores the default.
 */
#include "sys/TickClock.h"

#include <chrono>

namespace {
std::function<std::uint32_t()> &Source()
{
    static std::function<std::uint32_t()> source;
    return source;
}
} // namespace

std::uint32_t GetTickCount()
{
    if (Source())
        return Source()();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits: 4294967297 ms gives 1.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickSource(std::function<std::uint32_t()> source)
{
    Source() = std::move(source);
}

namespace {
std::function<QDateTime()> &LocalSource()
{
    static std::function<QDateTime()> source;
    return source;
}
} // namespace

QDateTime LocalNow()
{
    return LocalSource() ? LocalSource()() : QDateTime::currentDateTime();
}

void SetLocalTimeSource(std::function<QDateTime()> source)
{
    LocalSource() = std::move(source);
}
