/*
 * Sends key presses, clicks, wheel turns and a paste to a TSpinEdit with the range 0 to 2000, then
 * compares the text it shows and the value it reports. init() builds a new window before each case
 * or data row and cleanup() destroys it. Much rests on one distinction: typed text may lie outside
 * the range or be no number, yet Value() is already within it, and the text follows when the focus
 * leaves.
 */
#include "TestRegistry.h"
#include "ui/SpinEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

class TestOptionsSpinEdit : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> FWindow;
    // FWindow owns both fields as their parent, so these pointers are valid only between init()
    // and cleanup().
    TSpinEdit *FEdit = nullptr;
    QLineEdit *FOther = nullptr;

    void Type(const QString &text)
    {
        FEdit->clear();
        QTest::keyClicks(FEdit, text);
    }
    // Losing the focus is what makes the field rewrite its text. A timeout returns from this
    // helper alone, so the caller still runs on.
    void LeaveField()
    {
        FOther->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(!FEdit->hasFocus(), 1000);
    }

private Q_SLOTS:
    void init()
    {
        FWindow = std::make_unique<QWidget>();
        FEdit = new TSpinEdit(FWindow.get());
        FEdit->SetRange(0, 2000);
        FEdit->setGeometry(10, 10, 73, 23);
        FOther = new QLineEdit(FWindow.get());
        FOther->setGeometry(10, 40, 73, 23);
        FWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
        // A widget gets the keyboard focus only in an active window, so showing and activating
        // come first and the focus is waited for.
        FWindow->activateWindow();
        FEdit->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(FEdit->hasFocus(), 1000);
    }
    void cleanup() { FWindow.reset(); }

    void Typing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("afterLeaving");
        QTest::newRow("digits") << "42"
                                << "42" << 42 << "42";
        QTest::newRow("letters and blanks refused") << "1a 2x"
                                                    << "12" << 12 << "12";
        // Text that is no number counts as 0: the second sign makes +7- unreadable, while +7 in
        // the next row gives 7.
        QTest::newRow("signs accepted anywhere") << "+7-"
                                                 << "+7-" << 0 << "0";
        QTest::newRow("plus sign") << "+7"
                                   << "+7" << 7 << "7";
        QTest::newRow("empty") << ""
                               << "" << 0 << "0";
        QTest::newRow("only a sign") << "-"
                                     << "-" << 0 << "0";
        QTest::newRow("above the range") << "5000"
                                         << "5000" << 2000 << "2000";
        QTest::newRow("below the range") << "-3"
                                         << "-3" << 0 << "0";
        // Too many digits even for a 64-bit integer, yet the value must be the upper limit and not
        // 0 as for text that is no number.
        QTest::newRow("far beyond any number") << "99999999999999999999999"
                                               << "99999999999999999999999" << 2000 << "2000";
        QTest::newRow("far below any number") << "-99999999999999999999999"
                                              << "-99999999999999999999999" << 0 << "0";
        QTest::newRow("punctuation refused") << "1.5,3"
                                             << "153" << 153 << "153";
    }
    void Typing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, value);
        QFETCH(QString, afterLeaving);
        Type(typed);
        QCOMPARE(FEdit->text(), shown);
        QCOMPARE(FEdit->Value(), value);
        LeaveField();
        QCOMPARE(FEdit->text(), afterLeaving);
    }

    void BackspaceStillWorks()
    {
        Type(QStringLiteral("123"));
        QTest::keyClick(FEdit, Qt::Key_Backspace);
        QCOMPARE(FEdit->text(), QStringLiteral("12"));
    }

    void PasteOfOtherTextRefused()
    {
        FEdit->SetValue(5);
        // With everything selected, an accepted paste would replace the 5. The paste goes straight
        // to the inner line edit without a key press, so a filter on keys alone would not stop it.
        FEdit->selectAll();
        QApplication::clipboard()->setText(QStringLiteral("abc"));
        FEdit->findChild<QLineEdit *>()->paste();
        QCOMPARE(FEdit->text(), QStringLiteral("5"));
    }

    // Arrow keys step by 1 and page keys by 10, and a step past an end stops there: 1995 + 10
    // gives 2000, 5 - 10 gives 0.
    void Steps_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("up") << 5 << int(Qt::Key_Up) << 6;
        QTest::newRow("down") << 5 << int(Qt::Key_Down) << 4;
        QTest::newRow("page up") << 5 << int(Qt::Key_PageUp) << 15;
        QTest::newRow("page down") << 15 << int(Qt::Key_PageDown) << 5;
        QTest::newRow("page up at the top") << 1995 << int(Qt::Key_PageUp) << 2000;
        QTest::newRow("page down at the bottom") << 5 << int(Qt::Key_PageDown) << 0;
        QTest::newRow("down at 0") << 0 << int(Qt::Key_Down) << 0;
        QTest::newRow("up at 2000") << 2000 << int(Qt::Key_Up) << 2000;
    }
    void Steps()
    {
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, expected);
        FEdit->SetValue(start);
        QTest::keyClick(FEdit, Qt::Key(key));
        QCOMPARE(FEdit->text(), QString::number(expected));
    }

    // The step starts from the clamped value and not from the text: 5000 counts as 2000, so one
    // down gives 1999 instead of 4999.
    void TypedValueStepsFromTheRange()
    {
        Type(QStringLiteral("5000"));
        QTest::keyClick(FEdit, Qt::Key_Down);
        QCOMPARE(FEdit->text(), QStringLiteral("1999"));
    }

    // Wheel turns are in eighths of a degree, 120 to a notch: 240 from the start value 10 gives
    // 12, and a lone 60 moves nothing. Qt's own spin boxes by default step ten times as far with
    // Control held; this field must not.
    void Wheel_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected");
        QTest::newRow("up") << 120 << int(Qt::NoModifier) << 11;
        QTest::newRow("down") << -120 << int(Qt::NoModifier) << 9;
        QTest::newRow("two notches") << 240 << int(Qt::NoModifier) << 12;
        QTest::newRow("with control still one") << 120 << int(Qt::ControlModifier) << 11;
        QTest::newRow("half a notch") << 60 << int(Qt::NoModifier) << 10;
    }
    void Wheel()
    {
        QFETCH(int, delta);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        FEdit->SetValue(10);
        const QPointF at(20, 10);
        QWheelEvent event(at, FEdit->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::KeyboardModifiers(modifiers), Qt::NoScrollPhase, false);
        QApplication::sendEvent(FEdit, &event);
        QCOMPARE(FEdit->Value(), expected);
    }

    // The field is 73 by 23, so the clicks land at (69, 4) and (69, 19); a change of the geometry
    // in init() must keep them on the buttons.
    void SpinButtons()
    {
        FEdit->SetValue(10);
        // The up button sits in the top right corner, the down button below it.
        QTest::mouseClick(FEdit, Qt::LeftButton, {}, QPoint(FEdit->width() - 4, 4));
        QCOMPARE(FEdit->Value(), 11);
        QTest::mouseClick(FEdit, Qt::LeftButton, {},
                          QPoint(FEdit->width() - 4, FEdit->height() - 4));
        QTest::mouseClick(FEdit, Qt::LeftButton, {},
                          QPoint(FEdit->width() - 4, FEdit->height() - 4));
        QCOMPARE(FEdit->Value(), 9);
    }

    void SetValueClamps_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("inside") << qint64(30) << "30";
        QTest::newRow("above") << qint64(5000) << "2000";
        QTest::newRow("below") << qint64(-1) << "0";
        // 2 to the power of 40 has only zeros in its lower 32 bits: cut to an int before clamping,
        // it would show 0 and not 2000.
        QTest::newRow("huge") << (qint64(1) << 40) << "2000";
    }
    void SetValueClamps()
    {
        QFETCH(qint64, value);
        QFETCH(QString, shown);
        FEdit->SetValue(value);
        QCOMPARE(FEdit->text(), shown);
    }
};

VURIDEV_TEST(TestOptionsSpinEdit)
#include "TestOptionsSpinEdit.moc"
