#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QLocalServer;
class QWidget;

// The request a second start sends the running instance, with the
// launcher's activation token where there is one, and its reading: false
// for anything but a well-formed request (the token then stays empty).
bool IsActivationToken(const QByteArray &token);
QByteArray RaiseRequestLine(const QByteArray &token);
bool ParseRaiseRequest(const QByteArray &line, QByteArray &token);
// The second line of a start that names a series to show (--serie): the
// series' name or folder, in any characters; and its reading, false for
// anything but a well-formed line.
QByteArray SeriesRequestLine(const QString &series);
bool ParseSeriesRequest(const QByteArray &line, QString &series);

// The published presence of the running instance: a local socket, reachable
// only by the same user, named after the application title. Stands in for a
// named shared memory block.
class TSharedMem
{
public:
    // Opens the block: becomes the server when nobody answers under the name
    // (a name left behind by a crashed instance is taken over), or finds the
    // running instance. Raises "Error creating shared memory %s (%d)" when the
    // name can be neither reached nor published.
    explicit TSharedMem(const QString &name, const QString &series = QString());
    ~TSharedMem();
    TSharedMem(const TSharedMem &) = delete;
    TSharedMem &operator=(const TSharedMem &) = delete;

    // True when another instance runs; this one then asked it to come to the front.
    bool OtherInstance() const { return FOtherInstance; }
    QLocalServer *Server() const { return FServer.get(); }
    // Where the socket lives: the user's runtime folder, else the temporary
    // folder with the user id in the name.
    static QString SocketPath(const QString &name);

private:
    bool AskRunningInstance(const QString &path, const QString &series);

    std::unique_ptr<QLocalServer> FServer;
    bool FOtherInstance = false;
};

// Keeps a second copy of the program from running within a user's logon: the
// first instance publishes itself; a later one asks it to restore, raise and
// activate its main window, and requests its own end. A second guard in the
// same process does nothing.
class TOnlyOne : public QObject
{
    Q_OBJECT
public:
    // series: a series this start was asked to show, handed to the running
    // instance where there is one.
    explicit TOnlyOne(const QString &name, const QString &series = QString(),
                      QObject *parent = nullptr);
    ~TOnlyOne() override;

    // The window the first instance brings to the front on request.
    void SetMainWindow(QWidget *window) { FMainWindow = window; }
    // True when this instance found another one and must end after its main
    // window was created.
    bool TerminateRequested() const { return FTerminateRequested; }

Q_SIGNALS:
    // A later instance asked this one to come to the front, with the token its
    // launcher gave it (empty when none).
    void RaiseRequested(const QByteArray &activationToken);
    // A later instance handed over a series to show (its name or folder).
    void SeriesRequested(const QString &series);

private:
    void AcceptRequests();
    void BringToFront(const QByteArray &token);

    QPointer<QWidget> FMainWindow;
    bool FTerminateRequested = false;
    bool FOwnsBlock = false;
};
