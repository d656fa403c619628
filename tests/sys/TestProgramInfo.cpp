#include "TestRegistry.h"
#include "sys/PQProg.h"
#include "sys/Paths.h"
#include "sys/UserStore.h"

#include <QTest>

class TestProgramInfo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void WithVersionRecord()
    {
        TPQProg prog;
        prog.ReadVersionInfo(BuiltInVersionRecord());
        QCOMPARE(prog.ProductName, QStringLiteral("PQS Vuridev"));
        QCOMPARE(prog.ProductVersion, QStringLiteral("1.7"));
        QVERIFY(!prog.Copyright.isEmpty());
        QCOMPARE(prog.RegistryKey, QStringLiteral("Software\\Brenk Software\\PQS Vuridev"));
        QCOMPARE(prog.TempFolder, GetTempFolder() + QStringLiteral("PQS Vuridev"));
    }

    void WithoutVersionRecord()
    {
        TPQProg prog;
        prog.ReadVersionInfo(std::nullopt);
        QCOMPARE(prog.ProductName, QStringLiteral("PQS-Programm"));
        QVERIFY(prog.ProductVersion.isEmpty());
        QCOMPARE(prog.RegistryKey, QStringLiteral("Software\\Brenk Software\\PQS-Programm"));
        QVERIFY(prog.TempFolder.endsWith(QStringLiteral("/PQS-Programm")));
    }

    void MissingEntryKeepsField()
    {
        TPQProg prog;
        TVersionRecord record;
        record.ProductVersion = QStringLiteral("2.0");
        prog.ReadVersionInfo(record);
        QCOMPARE(prog.ProductName, QStringLiteral("PQS-Programm"));
        QCOMPARE(prog.ProductVersion, QStringLiteral("2.0"));
    }

    void DerivedValuesDoNotFollowLaterChanges()
    {
        TPQProg prog;
        prog.ReadVersionInfo(BuiltInVersionRecord());
        prog.ProductName = QStringLiteral("Anders");
        QVERIFY(prog.RegistryKey.endsWith(QStringLiteral("PQS Vuridev")));
    }

    void ProgramFolder()
    {
        TPQProg prog;
        QCOMPARE(prog.ProgramFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
        prog.SetProgramFolder(QStringLiteral("/opt/x"));
        QCOMPARE(prog.ProgramFolder(), QStringLiteral("/opt/x/"));
        prog.SetProgramFolder(QString());
        QCOMPARE(prog.ProgramFolder(), QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    }

    void UserStoreRoundTripAndTypes()
    {
        TUserStore store(QStringLiteral("Software\\Brenk Software\\Vuridev Test Store"));
        QVERIFY(store.FileName().contains(QStringLiteral("Brenk Software")));
        QVERIFY(store.WriteString(QStringLiteral("Vuridev"), QStringLiteral("DirIndex"),
                                  QStringLiteral("2")));
        QCOMPARE(store.ReadString(QStringLiteral("Vuridev"), QStringLiteral("DirIndex")),
                 QStringLiteral("2"));
        QVERIFY(!store.ReadString(QStringLiteral("Vuridev"), QStringLiteral("Missing")));
        QFile::remove(store.FileName());
    }
};

VURIDEV_TEST(TestProgramInfo)
#include "TestProgramInfo.moc"
