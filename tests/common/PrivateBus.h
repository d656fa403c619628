#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

// A session bus of the test's own: a dbus-daemon started for it and ended
// with it, so that nothing on the machine's buses is touched.
class TPrivateBus
{
public:
    TPrivateBus()
    {
        FDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!FDaemon.waitForStarted(5000))
            return;
        while (FDaemon.state() == QProcess::Running && !FDaemon.canReadLine())
            FDaemon.waitForReadyRead(5000);
        FAddress = QString::fromUtf8(FDaemon.readLine()).trimmed();
    }
    ~TPrivateBus()
    {
        for (const QString &name : FNames)
            QDBusConnection::disconnectFromBus(name);
        FDaemon.kill();
        FDaemon.waitForFinished(5000);
    }
    TPrivateBus(const TPrivateBus &) = delete;
    TPrivateBus &operator=(const TPrivateBus &) = delete;

    bool IsRunning() const { return !FAddress.isEmpty(); }
    // A new connection to the bus under its own name.
    QDBusConnection Connect(const QString &name)
    {
        FNames << name;
        return QDBusConnection::connectToBus(FAddress, name);
    }
    // Closes a connection, as the end of a process would.
    void Disconnect(const QString &name)
    {
        FNames.removeAll(name);
        QDBusConnection::disconnectFromBus(name);
    }

private:
    QProcess FDaemon;
    QString FAddress;
    QStringList FNames;
};
