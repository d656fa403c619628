#pragma once

#include <QApplication>
#include <QString>
#include <functional>

// The application object. Every event goes through notify, which is the
// program's top-level error handler: an exception that a handler did not catch
// is shown in the error box and the program goes on.
class TPQApplication : public QApplication
{
    Q_OBJECT
public:
    TPQApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Runs one delivery; an exception it raises goes to the error box and the
    // delivery counts as not handled.
    static bool Deliver(const std::function<bool()> &delivery);

    // Shows an error in the standard error box (or hands it to the test hook).
    static void ShowError(const QString &message);
    static void SetErrorHandler(std::function<void(const QString &)> handler);
};

// The main routine: start-up, message loop and shut-down in their fixed order.
int PQMain(int argc, char **argv);
