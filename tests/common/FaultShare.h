#pragma once

// A picture share that misbehaves on request: tests/fuse/FaultFs.cpp serves a
// folder of the test's own through FUSE, and rules written while it is
// mounted make its calls hang, answer slowly or fail (see that file for the
// rule lines). Ending the share always frees every call that waits on it, so
// a test that left a thread in a hanging read still ends.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

class TFaultShare
{
public:
    TFaultShare()
    {
        QDir(FFolder.path()).mkpath(QStringLiteral("source"));
        QDir(FFolder.path()).mkpath(QStringLiteral("share"));
    }
    ~TFaultShare() { Unmount(); }
    TFaultShare(const TFaultShare &) = delete;
    TFaultShare &operator=(const TFaultShare &) = delete;

    // Why this machine cannot mount the share (no /dev/fuse, no fusermount3),
    // empty when it can. For QSKIP.
    static QString Unavailable()
    {
        const int handle = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (handle < 0)
            return QStringLiteral("FUSE is not available here (/dev/fuse cannot be opened)");
        ::close(handle);
        if (QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty())
            return QStringLiteral("fusermount3 (package fuse3) is not installed");
        return {};
    }

    // Mounts the source folder at Path(). False with the reason in why when
    // it could not be mounted within 5 s.
    bool Mount(QString &why)
    {
        why = Unavailable();
        if (!why.isEmpty())
            return false;
        FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FServer.start(QStringLiteral(VURIDEV_FAULTFS),
                      {Source(), Path(), FFolder.filePath(QStringLiteral("rules"))});
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            FConnection = Connection();
            if (!FConnection.isEmpty())
                return true;
            if (FServer.state() == QProcess::NotRunning) {
                why = QStringLiteral("the FUSE server could not mount: ") + FServer.errorString();
                return false;
            }
            QThread::msleep(10);
        }
        why = QStringLiteral("the FUSE server did not mount within 5 s");
        Unmount();
        return false;
    }

    // The served folder, where a test makes its files (never through the share).
    QString Source(const QString &relative = QString()) const { return Under("source", relative); }
    // The same folder as the share shows it.
    QString Path(const QString &relative = QString()) const { return Under("share", relative); }

    // Replaces the rules, all at once; empty serves everything again and
    // frees the calls that hang.
    void SetRules(const QString &rules)
    {
        QSaveFile file(FFolder.filePath(QStringLiteral("rules")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(rules.toUtf8());
            file.commit();
        }
    }
    void Release() { SetRules(QString()); }

    // Frees every waiting call, takes the share away and ends its server.
    void Unmount()
    {
        if (FServer.state() == QProcess::NotRunning)
            return;
        Release();
        // Calls still waiting fail at once when the connection is aborted.
        if (!FConnection.isEmpty()) {
            QFile abort(QStringLiteral("/sys/fs/fuse/connections/%1/abort").arg(FConnection));
            if (abort.open(QIODevice::WriteOnly))
                abort.write("1");
        }
        // The server unmounts as it ends; should it not, the mount is
        // detached lazily, which no hanging call can hold up.
        FServer.terminate();
        if (!FServer.waitForFinished(3000)) {
            FServer.kill();
            FServer.waitForFinished(3000);
        }
        if (!Connection().isEmpty())
            QProcess::execute(QStringLiteral("fusermount3"), {"-u", "-z", "-q", Path()});
    }

private:
    QString Under(const char *part, const QString &relative) const
    {
        const QString root = FFolder.filePath(QLatin1String(part));
        return relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    }

    // The FUSE connection number of the mount (its device's minor number),
    // read from the mount table so that the hanging share is never asked.
    QString Connection() const
    {
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        if (!table.open(QIODevice::ReadOnly))
            return {};
        const QByteArray mountPoint = QFile::encodeName(Path());
        for (const QByteArray &line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 4 && fields.at(4) == mountPoint && line.contains("vuridev-faultfs"))
                return QString::fromLatin1(fields.at(2).mid(fields.at(2).indexOf(':') + 1));
        }
        return {};
    }

    QTemporaryDir FFolder;
    QProcess FServer;
    QString FConnection;
};
