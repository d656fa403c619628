#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Opening things outside the program: other programs, documents and folders in
// the desktop's opener, web addresses in the browser.

// Starts the program (or opens the document) with an argument list, never
// through a shell, and does not wait; failures are shown with ShowMessage.
void RunProgram(const QString &path, const QStringList &arguments);
// Opens a web address in the desktop's browser; does not wait.
void OpenWebAddress(const QUrl &url);
