#include "TestRegistry.h"
#include "app/PQApplication.h"
#include "app/PQSplash.h"

#include <QLabel>
#include <QTest>

namespace {
// An object whose event handler raises, as a handler deep in the program may.
// A plain event of its own keeps Qt's widget event routing out of the
// unwinding.
class TThrowingObject : public QObject
{
protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Fehler im Handler");
        return QObject::event(e);
    }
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
        TThrowingObject object;
        QEvent event(QEvent::User);
        const bool handled =
            TPQApplication::Deliver([&] { return QApplication::sendEvent(&object, &event); });
        QVERIFY(!handled);
        const bool normal = TPQApplication::Deliver([] { return true; });
        TPQApplication::SetErrorHandler({});
        QVERIFY(normal);
        QCOMPARE(shown, QStringList({"Fehler im Handler"}));
    }
};

VURIDEV_TEST(TestStartup)
#include "TestStartup.moc"
