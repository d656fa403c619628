#include "ControlTable.h"
#include "ModalAnswers.h"
#include "TestRegistry.h"
#include "sys/PQProg.h"
#include "ui/BorderlessDialog.h"
#include "ui/PQPInfo.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

class TestInfo : public QObject
{
    Q_OBJECT

    TPQProg FProg;

    // Fills and shows the dialog, runs inspect while it is open, then presses OK.
    void Show(TPQPInfoFRM &dialog, const QString &title, const std::function<void()> &inspect)
    {
        // Must exist before FillAndShow, which blocks until the dialog closes. A failed check
        // inside inspect returns from inspect alone, so the Return key is still sent and the
        // dialog does not stay open.
        TModalAnswers answers({[&](QWidget *) {
            inspect();
            QTest::keyClick(&dialog, Qt::Key_Return);
        }});
        dialog.FillAndShow(title);
        // Had the dialog never opened, the checks in inspect would not have run and the case would
        // pass unnoticed; the count rules that out.
        QCOMPARE(answers.Answered(), 1);
        QVERIFY(!dialog.isVisible());
    }

private Q_SLOTS:
    void init()
    {
        // A new object drops what the previous case left behind, such as the missing record of
        // WithoutVersionRecord.
        FProg = TPQProg();
        FProg.ReadVersionInfo(BuiltInVersionRecord());
        PQProg = &FProg;
    }
    void cleanup() { PQProg = nullptr; }

    void Layout_data()
    {
        AddControlColumns();
        AddControlRow("Panel1", QRect(0, 0, 412, 259));
        // The shape keeps a margin of 4 inside the panel: 4 + 251 leaves 4 of the height of 259.
        AddControlRow("Shape2", QRect(4, 4, 77, 251));
        AddControlRow("ProgramIcon", QRect(8, 8, 32, 32));
        AddControlRow("Label2", QRect(85, 12, 0, 0), QStringLiteral("Brenk Software"));
        AddControlRow("lbtitle", QRect(85, 52, 0, 0));
        AddControlRow("lbVersion", QRect(87, 84, 0, 0));
        AddControlRow("lbInternet", QRect(87, 212, 0, 0), MakerWebAddressShort());
        AddControlRow("btOK", QRect(320, 224, 80, 25), QStringLiteral("&OK"),
                      QStringLiteral("Fenster schließen"));
    }
    void Layout()
    {
        // FillAndShow is not called here, so the rows describe the state right after construction.
        TPQPInfoFRM dialog;
        CheckControlRow(dialog);
    }

    void WindowColoursAndFonts()
    {
        TPQPInfoFRM dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Infos zum Programm"));
        QVERIFY(!(dialog.windowFlags() & Qt::FramelessWindowHint));
        QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(dialog.size(), QSize(412, 259));
        // Equal minimum and maximum sizes keep the user from resizing the dialog.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(dialog.Panel1->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(dialog.Shape2->palette().color(QPalette::Window), QColor(Qt::yellow));
        QCOMPARE(dialog.Label2->font().pixelSize(), 13);
        QVERIFY(dialog.Label2->font().bold() && dialog.Label2->font().underline());
        QCOMPARE(dialog.lbtitle->font().pixelSize(), 19);
        QVERIFY(dialog.lbtitle->font().bold());
        // A lower bound, because the width of the text depends on the fonts installed.
        QVERIFY(dialog.lbInternet->width() >= 87);
        QCOMPARE(dialog.lbInternet->font().pixelSize(), 13);
        QVERIFY(dialog.lbInternet->font().bold() && dialog.lbInternet->font().underline());
        QCOMPARE(dialog.lbInternet->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
        // The button is the only control that takes the focus.
        for (const QWidget *child : dialog.findChildren<QWidget *>())
            QCOMPARE(bool(child->focusPolicy() & Qt::TabFocus), child == dialog.btOK);
    }

    void WebAddressSetting()
    {
        QVERIFY(QUrl(MakerWebAddress()).isValid());
        QVERIFY(MakerWebAddress().startsWith(QLatin1String("https://")));
        // The label shows the short form while a click opens the full address, so the one has to
        // be part of the other.
        QVERIFY(MakerWebAddress().contains(MakerWebAddressShort()));
    }

    void Title_data()
    {
        // Plain literals are converted from UTF-8 when they go into a QString column, so the
        // umlaut arrives intact.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty shows the product") << ""
                                                 << "PQS Vuridev";
        QTest::newRow("given replaces it") << "Über Vuridev"
                                           << "Über Vuridev";
    }
    void Title()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        TPQPInfoFRM dialog;
        Show(dialog, title, [&] {
            QCOMPARE(dialog.lbtitle->text(), shown);
            QCOMPARE(dialog.lbVersion->text(), QStringLiteral("Version 1.7"));
            QCOMPARE(dialog.lbCopyright->text(), QStringLiteral("(c) ") + FProg.Copyright);
            QCOMPARE(dialog.focusWidget(), dialog.btOK);
        });
    }

    void WithoutVersionRecord()
    {
        FProg = TPQProg();
        FProg.ReadVersionInfo(std::nullopt);
        TPQPInfoFRM dialog;
        Show(dialog, {}, [&] {
            QCOMPARE(dialog.lbtitle->text(), QStringLiteral("PQS-Programm"));
            QCOMPARE(dialog.lbVersion->text(), QStringLiteral("Version "));
            QCOMPARE(dialog.lbCopyright->text(), QStringLiteral("(c) "));
        });
    }

    void LinkTurnsRedAndOpensEachClick()
    {
        TPQPInfoFRM dialog;
        QList<QUrl> opened;
        // Collects the addresses in a list, so the case can count the openings and compare them.
        dialog.SetUrlOpener([&](const QUrl &url) { opened << url; });
        Show(dialog, {}, [&] {
            QTest::mouseClick(dialog.lbInternet, Qt::LeftButton);
            QCOMPARE(dialog.lbInternet->palette().color(QPalette::WindowText), QColor(Qt::red));
            QTest::mouseClick(dialog.lbInternet, Qt::LeftButton);
            QCOMPARE(dialog.lbInternet->palette().color(QPalette::WindowText), QColor(Qt::red));
            // A click elsewhere opens nothing.
            QTest::mouseClick(dialog.Panel1, Qt::LeftButton, {}, QPoint(200, 150));
            QVERIFY(dialog.isVisible());
        });
        // Two clicks on the link give exactly two entries; a click on the panel that opened
        // something would add a third.
        QCOMPARE(opened, (QList<QUrl>{QUrl(MakerWebAddress()), QUrl(MakerWebAddress())}));
    }

    void HandOnlyOverTheAddress()
    {
        TPQPInfoFRM dialog;
        QCOMPARE(dialog.lbInternet->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(dialog.btOK->cursor().shape(), Qt::PointingHandCursor);
        // A braced list in a range-for needs one common element type, hence the casts to QWidget.
        for (QWidget *widget :
             {static_cast<QWidget *>(dialog.Panel1), static_cast<QWidget *>(dialog.lbtitle),
              static_cast<QWidget *>(dialog.Label2), dialog.Shape2})
            QCOMPARE(widget->cursor().shape(), Qt::ArrowCursor);
        Show(dialog, {}, [&] {
            QTest::mouseMove(dialog.lbInternet, QPoint(10, 8));
            QTest::mouseMove(dialog.Panel1, QPoint(200, 150));
        });
        // The pointer shape belongs to the widgets; nothing is left behind for
        // the whole application.
        QVERIFY(!QApplication::overrideCursor());
    }

    void ShowProgramInfoFreesTheDialog()
    {
        // ShowProgramInfo creates the dialog itself, so the case can reach it only as the open
        // window and by object names.
        TModalAnswers answers({[](QWidget *window) {
            QCOMPARE(window->objectName(), QStringLiteral("PQPInfoFRM"));
            QCOMPARE(window->findChild<QLabel *>(QStringLiteral("lbtitle"))->text(),
                     QStringLiteral("PQS Vuridev"));
            window->close();
        }});
        ShowProgramInfo(QString());
        QCOMPARE(answers.Answered(), 1);
        // A dialog that was merely hidden would still be listed among the top-level widgets, so
        // this tells closing from destroying.
        for (QWidget *widget : QApplication::topLevelWidgets())
            QVERIFY(widget->objectName() != QLatin1String("PQPInfoFRM"));
    }
};

// The class is declared in a source file, so the moc include has to follow it here for its
// meta-object code to be built.
VURIDEV_TEST(TestInfo)
#include "TestInfo.moc"
