#pragma once

#include <QDateTime>

#include <cstdint>
#include <functional>

// Milliseconds from a steady clock as a 32-bit number that wraps, like the
// system tick count. Tests replace the source with SetTickSource.
std::uint32_t GetTickCount();
void SetTickSource(std::function<std::uint32_t()> source);

// The local wall-clock time (date and time of day, as the user's clock
// shows it). Tests replace the source with SetLocalTimeSource.
QDateTime LocalNow();
void SetLocalTimeSource(std::function<QDateTime()> source);
