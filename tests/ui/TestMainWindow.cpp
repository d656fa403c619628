#include "PQProg.h"
#include "TestRegistry.h"
#include "UserStore.h"
#include "fmain.h"
#include "pqDiashow.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

    TPQProg FProg;
    TPQDiashow FModel;
    QTemporaryDir FProgram;

private Q_SLOTS:
    void initTestCase()
    {
        FProg.ReadVersionInfo(
            TVersionRecord{std::nullopt, QStringLiteral("Vuridev Main Window Test"), std::nullopt});
        FProg.SetProgramFolder(FProgram.path());
        PQProg = &FProg;
        PQDiashow = &FModel;
        QVERIFY(QDir(FProgram.path()).mkdir(QStringLiteral("Bilder")));
    }
    void cleanupTestCase()
    {
        QFile::remove(TUserStore(FProg.RegistryKey).FileName());
        PQProg = nullptr;
        PQDiashow = nullptr;
    }

    void CreationLoadsSettings()
    {
        TfrmMain window;
        QCOMPARE(FModel.PictureFolder, FProgram.filePath(QStringLiteral("Bilder")));
        QCOMPARE(window.windowTitle(), QStringLiteral("PQS Vuridev"));
    }

    void EscClosesAndStoresChoiceAsText()
    {
        TfrmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        FolderChoice = 2;
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        QCOMPARE(TUserStore(FProg.RegistryKey)
                     .ReadString(QStringLiteral("Vuridev"), QStringLiteral("DirIndex")),
                 QStringLiteral("2"));
        FolderChoice = 0;
    }
};

VURIDEV_TEST(TestMainWindow)
#include "TestMainWindow.moc"
