#include "app/uonlyone.h"

#include "sys/Messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QWidget>

#include <algorithm>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The process's block; at most one, whatever the number of guards.
TSharedMem *ProcessBlock = nullptr;

// A request is one line: "raise", then, where the launcher gave this start
// one, a blank and the activation token that lets the running instance come
// to the front on Wayland (XDG_ACTIVATION_TOKEN, or X11's startup id).
const QByteArray RaiseRequest = QByteArrayLiteral("raise");
// A start that names a series sends a second line: "serie", a blank and the
// name in UTF-8 as Base64, so that no character of it can end the line.
const QByteArray SeriesRequest = QByteArrayLiteral("serie");
constexpr int ConnectTimeout = 1000;
constexpr qint64 MostRequestBytes = 512;
// A series' name or folder path, as a person gives it.
constexpr qsizetype MostSeriesBytes = 4096;

// The launcher's token for this start; empty when it gave none. Tokens are
// printable ASCII without blanks; anything else is not passed on.
QByteArray OwnActivationToken()
{
    QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty())
        token = qgetenv("DESKTOP_STARTUP_ID");
    return IsActivationToken(token) ? token : QByteArray();
}

// Only a peer of this user may ask for anything.
bool PeerIsThisUser(qintptr socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_PEERCRED, &credentials, &length) ==
               0 &&
           credentials.uid == ::getuid();
}

} // namespace

bool IsActivationToken(const QByteArray &token)
{
    if (token.isEmpty() || token.size() > MostRequestBytes - RaiseRequest.size() - 2)
        return false;
    return std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
}

QByteArray RaiseRequestLine(const QByteArray &token)
{
    return IsActivationToken(token) ? RaiseRequest + ' ' + token + '\n' : RaiseRequest + '\n';
}

bool ParseRaiseRequest(const QByteArray &line, QByteArray &token)
{
    token.clear();
    if (!line.endsWith('\n'))
        return false;
    const QByteArray body = line.chopped(1);
    if (body == RaiseRequest)
        return true;
    if (!body.startsWith(RaiseRequest + ' '))
        return false;
    const QByteArray given = body.mid(RaiseRequest.size() + 1);
    if (!IsActivationToken(given))
        return false;
    token = given;
    return true;
}

QString TSharedMem::SocketPath(const QString &name)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QLatin1Char('/') + name + QStringLiteral(".instance");
    return QDir::tempPath() + QLatin1Char('/') + name +
           QStringLiteral("-%1.instance").arg(::getuid());
}

QByteArray SeriesRequestLine(const QString &series)
{
    const QByteArray name = series.toUtf8();
    if (name.isEmpty() || name.size() > MostSeriesBytes)
        return {};
    return SeriesRequest + ' ' + name.toBase64() + '\n';
}

bool ParseSeriesRequest(const QByteArray &line, QString &series)
{
    series.clear();
    if (!line.endsWith('\n') || !line.startsWith(SeriesRequest + ' '))
        return false;
    const QByteArray encoded = line.chopped(1).mid(SeriesRequest.size() + 1);
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() > MostSeriesBytes ||
        decoded.decoded.contains('\0'))
        return false;
    series = QString::fromUtf8(decoded.decoded);
    return true;
}

bool TSharedMem::AskRunningInstance(const QString &path, const QString &series)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(ConnectTimeout))
        return false;
    if (!PeerIsThisUser(socket.socketDescriptor()))
        return false;
    socket.write(RaiseRequestLine(OwnActivationToken()) + SeriesRequestLine(series));
    socket.waitForBytesWritten(ConnectTimeout);
    socket.disconnectFromServer();
    return true;
}

TSharedMem::TSharedMem(const QString &name, const QString &series)
{
    const QString path = SocketPath(name);
    // The check and the publishing happen under a lock of the user's, so two
    // instances started at the same moment cannot both become the first. A
    // lock left by a crashed process is taken over.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(10000))
        throw EPQError(QStringLiteral("Error creating shared memory %1 (%2)")
                           .arg(name)
                           .arg(int(lock.error())));

    if (AskRunningInstance(path, series)) {
        FOtherInstance = true;
        return;
    }
    // Nobody answers: whatever lies under the name is left from a crash.
    QLocalServer::removeServer(path);
    FServer = std::make_unique<QLocalServer>();
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(path)) {
        const int code = FServer->serverError();
        FServer.reset();
        throw EPQError(QStringLiteral("Error creating shared memory %1 (%2)").arg(name).arg(code));
    }
}

TSharedMem::~TSharedMem()
{
    if (FServer)
        FServer->close();
}

TOnlyOne::TOnlyOne(const QString &name, const QString &series, QObject *parent) : QObject(parent)
{
    if (ProcessBlock)
        return;
    ProcessBlock = new TSharedMem(name, series);
    FOwnsBlock = true;
    if (ProcessBlock->OtherInstance())
        FTerminateRequested = true;
    else
        AcceptRequests();
}

TOnlyOne::~TOnlyOne()
{
    if (FOwnsBlock) {
        delete ProcessBlock;
        ProcessBlock = nullptr;
    }
}

void TOnlyOne::AcceptRequests()
{
    QLocalServer *server = ProcessBlock->Server();
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!PeerIsThisUser(socket->socketDescriptor())) {
                socket->abort();
                continue;
            }
            // The raise line, then perhaps a series' line; a request read
            // whole is answered once.
            auto read = [this, socket] {
                if (socket->property("answered").toBool())
                    return;
                if (socket->bytesAvailable() > MostRequestBytes + 2 * MostSeriesBytes) {
                    socket->abort();
                    return;
                }
                const QByteArray pending = socket->peek(socket->bytesAvailable());
                const qsizetype firstEnd = pending.indexOf('\n');
                if (firstEnd < 0)
                    return;
                QByteArray token;
                if (!ParseRaiseRequest(pending.left(firstEnd + 1), token)) {
                    socket->abort();
                    return;
                }
                // A series' line follows, or the sender has gone.
                QString series;
                const QByteArray rest = pending.mid(firstEnd + 1);
                const bool complete = rest.endsWith('\n');
                if (!complete && socket->state() == QLocalSocket::ConnectedState)
                    return;
                if (complete)
                    ParseSeriesRequest(rest, series);
                socket->setProperty("answered", true);
                socket->readAll();
                BringToFront(token);
                if (!series.isEmpty())
                    Q_EMIT SeriesRequested(series);
            };
            connect(socket, &QLocalSocket::disconnected, this, read);
            connect(socket, &QLocalSocket::readyRead, this, read);
            read();
        }
    });
}

void TOnlyOne::BringToFront(const QByteArray &token)
{
    // Wayland lets a window come to the front only with a token from the
    // compositor; the launcher gave the second start one, which the
    // platform plug-in takes from the environment when the window asks to
    // be activated, and uses once.
    if (!token.isEmpty() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        qputenv("XDG_ACTIVATION_TOKEN", token);
    const auto restore = [](QWidget *window) {
        if (window->isMinimized())
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) |
                                   Qt::WindowActive);
    };
    if (FMainWindow) {
        // While a modal window (the show, a dialog) blocks the main window,
        // that one is what the user works with: raising the blocked main
        // window would lay it over the full-screen show. A show without
        // the main window keeps it hidden.
        QWidget *front = QApplication::activeModalWidget();
        if (!front || FMainWindow->isVisible()) {
            restore(FMainWindow);
            FMainWindow->show();
        }
        if (!front)
            front = FMainWindow;
        restore(front);
        front->raise();
        front->activateWindow();
    }
    Q_EMIT RaiseRequested(token);
}
