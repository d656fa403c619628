#include "PQApplication.h"
#include "PQSplash.h"
#include "TestRegistry.h"

#include <QLabel>
#include <QTest>

namespace {
// A widget whose key handler raises, as a handler deep in the program may.
class TThrowingWidget : public QWidget
{
protected:
    void keyPressEvent(QKeyEvent *) override { throw std::runtime_error("Fehler im Handler"); }
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void SplashShowsTitleAndLayout()
    {
        QApplication::setApplicationDisplayName(QStringLiteral("PQS Vuridev"));
        TPQSplashFRM splash;
        QCOMPARE(splash.size(), QSize(464, 171));
        auto *title = splash.findChild<QLabel *>(QStringLiteral("lbTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("PQS Vuridev"));
        QCOMPARE(title->pos(), QPoint(92, 46));
        QVERIFY(splash.windowFlags() & Qt::WindowStaysOnTopHint);
        const QImage face = splash.grab().toImage();
        QCOMPARE(face.pixelColor(1, 1), QColor(0, 0, 128));
        QCOMPARE(face.pixelColor(40, 150), QColor(255, 255, 0));
        QCOMPARE(face.pixelColor(300, 100), QColor(Qt::white));
    }

    void TopLevelHandlerShowsErrorAndGoesOn()
    {
        // The test's application object is a plain QApplication, so the event
        // is delivered through the same guard that notify wraps around delivery.
        QStringList shown;
        TPQApplication::SetErrorHandler([&](const QString &text) { shown << text; });
        TThrowingWidget widget;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
        const bool handled =
            TPQApplication::Deliver([&] { return QApplication::sendEvent(&widget, &press); });
        QVERIFY(!handled);
        const bool normal = TPQApplication::Deliver([] { return true; });
        TPQApplication::SetErrorHandler({});
        QVERIFY(normal);
        QCOMPARE(shown, QStringList({"Fehler im Handler"}));
    }
};

VURIDEV_TEST(TestStartup)
#include "TestStartup.moc"
