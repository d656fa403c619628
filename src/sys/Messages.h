#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

// The simple message box of the program. The layers below the windows show
// messages through this hook; the application installs a message box, tests
// install a recorder.
using TMessageHandler = std::function<void(const QString &text)>;

void SetMessageHandler(TMessageHandler handler);
void ShowMessage(const QString &text);

// The error the program raises for the top-level handler to show; what()
// carries the German text in UTF-8.
class EPQError : public std::runtime_error
{
public:
    explicit EPQError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};
