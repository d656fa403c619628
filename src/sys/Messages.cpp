/*
 * Keeps the process's one message handler; while none is set, messages are silently dropped.
 */
#include "sys/Messages.h"

namespace {
TMessageHandler &Handler()
{
    static TMessageHandler handler;
    return handler;
}
} // namespace

void SetMessageHandler(TMessageHandler handler)
{
    Handler() = std::move(handler);
}

void ShowMessage(const QString &text)
{
    if (Handler())
        Handler()(text);
}
