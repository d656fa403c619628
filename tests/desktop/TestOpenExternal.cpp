/*
 * Checks how RunProgram starts a program: a path that cannot be started is reported through the
 * message handler, and an argument reaches the program unchanged. The messages are caught in a
 * local list, and a small shell script serves as the program that writes down what it was given.
 */
#include "TestRegistry.h"
#include "desktop/OpenExternal.h"
#include "sys/Messages.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestOpenExternal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void RunProgramReportsMissingProgram()
    {
        QStringList shown;
        SetMessageHandler([&](const QString &text) { shown << text; });
        QTemporaryDir dir;
        RunProgram(dir.filePath(QStringLiteral("nichtda")), {});
        // A folder exists but is no program, so the same message is expected.
        RunProgram(dir.path(), {});
        // The handler refers to the local list, so it is unset before the checks, since a failing
        // one returns at once.
        SetMessageHandler({});
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0], QStringLiteral("Das ausgewählte Programm wurde nicht gefunden.\r\r") +
                               dir.filePath(QStringLiteral("nichtda")));
        QCOMPARE(shown[1],
                 QStringLiteral("Das ausgewählte Programm wurde nicht gefunden.\r\r") + dir.path());
    }

    void RunProgramPassesArgumentsWithoutShell()
    {
        // A script that records its arguments; the argument carries shell
        // syntax that must arrive as plain text.
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("args.txt"));
        const QString script = dir.filePath(QStringLiteral("record.sh"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        QStringList shown;
        SetMessageHandler([&](const QString &text) { shown << text; });
        // A shell would end the command at the semicolon, create the file pwned and run id.
        const QString argument = QStringLiteral("/a folder; touch %1/pwned $(id)").arg(dir.path());
        RunProgram(script, {argument});
        SetMessageHandler({});
        QVERIFY(shown.isEmpty());
        // The shell creates the output file empty before printf fills it, so existence alone is
        // not enough.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out) && QFileInfo(out).size() > 0, 5000);
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        // The script prints one line per argument, so splitting at the blanks would show as extra
        // lines.
        QCOMPARE(QString::fromUtf8(result.readAll()), argument + QLatin1Char('\n'));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("pwned"))));
    }
};

VURIDEV_TEST(TestOpenExternal)
#include "TestOpenExternal.moc"
