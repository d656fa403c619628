#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <optional>

// A stand-in desktop application that the real xdg-open starts for one MIME
// type: registered in private data and configuration folders, which the
// environment names while the object lives. The application writes each of
// its arguments on a line of Marker().
class TStandInOpener
{
public:
    explicit TStandInOpener(const QByteArray &mimeType)
    {
        const QByteArray marker = QFile::encodeName(Marker());
        const QString script = FFolder.filePath(QStringLiteral("opener.sh"));
        Write(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker + ".part' && mv '" + marker +
                          ".part' '" + marker + "'\n");
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
        QDir(FFolder.path()).mkpath(QStringLiteral("data/applications"));
        QDir(FFolder.path()).mkpath(QStringLiteral("config"));
        Write(FFolder.filePath(QStringLiteral("data/applications/vuridev-test-opener.desktop")),
              "[Desktop Entry]\nType=Application\nName=Opener\nExec=" + QFile::encodeName(script) +
                  " %u\nMimeType=" + mimeType + ";\n");
        Write(ConfigFolder() + QStringLiteral("/mimeapps.list"),
              "[Default Applications]\n" + mimeType + "=vuridev-test-opener.desktop\n");

        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP",
                                 "DESKTOP_SESSION", "DISPLAY"})
            FSaved.append({name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt});
        qputenv("XDG_DATA_HOME", QFile::encodeName(FFolder.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigFolder()));
        // No desktop of its own, so xdg-open takes its generic way, which
        // asks for the default application only when there is a display.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        if (!qEnvironmentVariableIsSet("DISPLAY"))
            qputenv("DISPLAY", ":0");
    }
    ~TStandInOpener()
    {
        for (const auto &[name, value] : FSaved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    TStandInOpener(const TStandInOpener &) = delete;
    TStandInOpener &operator=(const TStandInOpener &) = delete;

    QString ConfigFolder() const { return FFolder.filePath(QStringLiteral("config")); }
    QString Marker() const { return FFolder.filePath(QStringLiteral("opened")); }
    // The arguments the application was started with; empty until it ran.
    QStringList Arguments() const
    {
        QFile file(Marker());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString text = QFile::decodeName(file.readAll());
        text.chop(1);
        return text.split(QLatin1Char('\n'));
    }

    static void Write(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }

private:
    QTemporaryDir FFolder;
    QList<std::pair<const char *, std::optional<QByteArray>>> FSaved;
};
