#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The tiny files of tests/fixtures/, made once by the scripts beside them.
inline QString Fixture(const QString &name)
{
    return QStringLiteral(VURIDEV_FIXTURES "/") + name;
}

// A file's whole content; empty when it cannot be read.
inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
