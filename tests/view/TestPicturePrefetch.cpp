#include "TestRegistry.h"
#include "common/PrefetchWatch.h"
#include "view/PicturePrefetch.h"
#include "view/PictureView.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A target like a show view's on a 640 x 480 screen.
TDecodeTarget ScreenTarget(std::uint32_t background = 0x000000)
{
    TDecodeTarget target;
    target.Area = QSize(640, 480);
    target.Fit.AutoShrink = true;
    target.Background = background;
    return target;
}

// A picture with detail everywhere, so that a decode at another scale or of
// another file gives other pixels.
QImage DetailedImage(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 3 + seed) & 255, (y * 5 + seed * 7) & 255, ((x ^ y) + seed) & 255);
    }
    return image;
}

// Waits, with the event loop running, until the prefetcher has no work left.
bool Settled(TPicturePrefetch &prefetch)
{
    return QTest::qWaitFor([&prefetch] { return !prefetch.Busy(); }, 10000);
}

} // namespace

class TestPicturePrefetch : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FFolder;

    QString Write(const QString &name, const QImage &image)
    {
        const QString path = FFolder->filePath(name);
        return image.save(path) ? path : QString();
    }

private Q_SLOTS:
    void init() { FFolder = std::make_unique<QTemporaryDir>(); }
    void cleanup()
    {
        // No worker may outlive the files it reads.
        QTRY_COMPARE_WITH_TIMEOUT(TPicturePrefetch::RunningWorkers(), 0, 10000);
        FFolder.reset();
    }

    // The prepared picture is the one the view's own load makes: same
    // reduced decode, same full size, same composition over the background.
    void PreparedPictureEqualsTheViewsLoad_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("large JPEG, reduced decode") << "large.jpg" << QSize(2600, 1800) << false;
        QTest::newRow("small PNG, full size") << "small.png" << QSize(120, 90) << false;
        QTest::newRow("PNG with transparency") << "alpha.png" << QSize(1500, 1000) << true;
    }
    void PreparedPictureEqualsTheViewsLoad()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(bool, alpha);
        QImage image = DetailedImage(size, 3);
        if (alpha) {
            image = image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < size.height(); y += 2)
                for (int x = 0; x < size.width(); ++x)
                    image.setPixelColor(x, y, QColor(0, 0, 0, (x * 7) & 255));
        }
        const QString path = Write(name, image);
        QVERIFY(!path.isEmpty());

        TPictureView view;
        view.resize(400, 300);
        view.SetBackground(0x3366CC);
        view.SetZoomFilter(rfFastLinear);
        const TDecodeTarget target = view.DecodeTarget();
        TPicturePrefetch prefetch;
        QSignalSpy prepared(&prefetch, &TPicturePrefetch::Prepared);
        prefetch.Prepare({path}, target);
        QTRY_VERIFY(prefetch.IsPrepared(path));
        QCOMPARE(prepared.count(), 1);
        QCOMPARE(prepared.at(0).at(0).toString(), path);
        TDecodedPicture picture;
        TPreparedDisplay display;
        QVERIFY(prefetch.Take(path, target, picture, &display));
        QCOMPARE(prefetch.TakenCount(), 1);
        QVERIFY(!prefetch.IsPrepared(path));

        view.LoadFromFile(path);
        QCOMPARE(picture.FullSize, size);
        QCOMPARE(picture.FullSize, view.PictureSize());
        QVERIFY(picture.Pixels.SamePixels(view.Picture()));
        if (name == QLatin1String("large.jpg"))
            QVERIFY(picture.Pixels.Width() < size.width());

        // The display drawn ahead is taken over and is the view's own to the
        // byte; a view of another size draws its own instead.
        for (const QSize viewSize : {QSize(400, 300), QSize(401, 300)}) {
            TPictureView shown;
            shown.resize(viewSize);
            shown.SetBackground(0x3366CC);
            shown.SetZoomFilter(rfFastLinear);
            TDecodedPicture copy{picture.Pixels, picture.FullSize, picture.Facts};
            TPreparedDisplay displayCopy = display;
            shown.SetPreparedPicture(std::move(copy), std::move(displayCopy));
            QCOMPARE(shown.DisplaysTaken(), viewSize == view.size() ? 1 : 0);
            TPictureView reference;
            reference.resize(viewSize);
            reference.SetBackground(0x3366CC);
            reference.SetZoomFilter(rfFastLinear);
            reference.LoadFromFile(path);
            TBitmap24 drawnAhead, drawnHere;
            QVERIFY(drawnAhead.Resize(viewSize.width(), viewSize.height()));
            QVERIFY(drawnHere.Resize(viewSize.width(), viewSize.height()));
            shown.RenderDisplay(drawnAhead);
            reference.RenderDisplay(drawnHere);
            QVERIFY(drawnAhead.SamePixels(drawnHere));
            QCOMPARE(shown.grab().toImage(), reference.grab().toImage());
        }
    }

    void WantsAtMostTwoFilesWithoutRepeats()
    {
        const QString a = Write(QStringLiteral("a.png"), DetailedImage(QSize(8, 8), 1));
        const QString b = Write(QStringLiteral("b.png"), DetailedImage(QSize(8, 8), 2));
        const QString c = Write(QStringLiteral("c.png"), DetailedImage(QSize(8, 8), 3));
        TPicturePrefetch prefetch;
        prefetch.Prepare({a, QString(), a, b, c}, ScreenTarget());
        QCOMPARE(prefetch.Wanted(), QStringList({a, b}));
        QVERIFY(Settled(prefetch));
        QCOMPARE(prefetch.PreparedCount(), 2);
        QVERIFY(prefetch.IsPrepared(a) && prefetch.IsPrepared(b) && !prefetch.IsPrepared(c));

        // Moving on keeps what is still wanted and drops the rest.
        prefetch.Prepare({b, c}, ScreenTarget());
        QVERIFY(!prefetch.IsPrepared(a));
        QVERIFY(prefetch.IsPrepared(b));
        QVERIFY(Settled(prefetch));
        QCOMPARE(prefetch.PreparedCount(), 2);
        QVERIFY(prefetch.IsPrepared(c));

        prefetch.Clear();
        QCOMPARE(prefetch.PreparedCount(), 0);
        QVERIFY(prefetch.Wanted().isEmpty());
        TDecodedPicture picture;
        QVERIFY(!prefetch.Take(b, ScreenTarget(), picture));
    }

    // A picture prepared for another decode target would not be the picture
    // the view loads now.
    void AnotherTargetIsNotServed_data()
    {
        QTest::addColumn<TDecodeTarget>("other");
        TDecodeTarget area = ScreenTarget();
        area.Area = QSize(1280, 960);
        TDecodeTarget fit = ScreenTarget();
        fit.Fit.AutoStretch = true;
        QTest::newRow("area") << area;
        QTest::newRow("fit rule") << fit;
        QTest::newRow("background") << ScreenTarget(0xFFFFFF);
    }
    void AnotherTargetIsNotServed()
    {
        QFETCH(TDecodeTarget, other);
        const QString a = Write(QStringLiteral("a.png"), DetailedImage(QSize(8, 8), 1));
        TPicturePrefetch prefetch;
        prefetch.Prepare({a}, ScreenTarget());
        QTRY_VERIFY(prefetch.IsPrepared(a));
        TDecodedPicture picture;
        QVERIFY(!prefetch.Take(a, other, picture));
        QCOMPARE(prefetch.TakenCount(), 0);

        // Asking for the same file for the other target drops the old picture
        // and prepares it anew.
        prefetch.Prepare({a}, ScreenTarget());
        QTRY_VERIFY(prefetch.IsPrepared(a));
        prefetch.Prepare({a}, other);
        QVERIFY(!prefetch.IsPrepared(a));
        QTRY_VERIFY(prefetch.IsPrepared(a));
        QVERIFY(prefetch.Take(a, other, picture));
    }

    // A file that changed on disk after it was read is not served; asking
    // again prepares the new content.
    void ChangedFileIsNotServed_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("new content, other size") << "rewrite";
        QTest::newRow("same size, newer time") << "touch";
        QTest::newRow("removed") << "remove";
    }
    void ChangedFileIsNotServed()
    {
        QFETCH(QString, change);
        const QString a = Write(QStringLiteral("a.png"), DetailedImage(QSize(16, 16), 1));
        TPicturePrefetch prefetch;
        prefetch.Prepare({a}, ScreenTarget());
        QTRY_VERIFY(prefetch.IsPrepared(a));
        if (change == QLatin1String("rewrite")) {
            QVERIFY(!Write(QStringLiteral("a.png"), DetailedImage(QSize(24, 16), 9)).isEmpty());
        } else if (change == QLatin1String("touch")) {
            QFile file(a);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(5),
                                     QFileDevice::FileModificationTime));
        } else {
            QVERIFY(QFile::remove(a));
        }
        TDecodedPicture picture;
        QVERIFY(!prefetch.Take(a, ScreenTarget(), picture));
        QVERIFY(!prefetch.IsPrepared(a));

        if (change == QLatin1String("rewrite")) {
            prefetch.Prepare({a}, ScreenTarget());
            QTRY_VERIFY(prefetch.IsPrepared(a));
            QVERIFY(prefetch.Take(a, ScreenTarget(), picture));
            QCOMPARE(picture.FullSize, QSize(24, 16));
        }
    }

    // A prepared picture whose file changes while it waits is dropped when
    // the neighbours are asked for again, and prepared anew.
    void ChangedFileIsPreparedAnew()
    {
        const QString a = Write(QStringLiteral("a.png"), DetailedImage(QSize(16, 16), 1));
        TPicturePrefetch prefetch;
        prefetch.Prepare({a}, ScreenTarget());
        QTRY_VERIFY(prefetch.IsPrepared(a));
        QVERIFY(!Write(QStringLiteral("a.png"), DetailedImage(QSize(30, 20), 2)).isEmpty());
        prefetch.Prepare({a}, ScreenTarget());
        QVERIFY(!prefetch.IsPrepared(a));
        QTRY_VERIFY(prefetch.IsPrepared(a));
        TDecodedPicture picture;
        QVERIFY(prefetch.Take(a, ScreenTarget(), picture));
        QCOMPARE(picture.FullSize, QSize(30, 20));
    }

    // A file that cannot be read is prepared as a failure, which is never
    // handed over: the caller's own load then fails as it always does.
    void UnreadableFileIsNotServed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::newRow("not a picture") << QByteArray("not a picture") << "broken.png";
        QTest::newRow("empty") << QByteArray() << "empty.jpg";
        QTest::newRow("unknown kind") << QByteArray("text") << "notes.txt";
        QTest::newRow("missing") << QByteArray("-") << "missing.png";
    }
    void UnreadableFileIsNotServed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        const QString path = FFolder->filePath(name);
        if (content != "-") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        TPicturePrefetch prefetch;
        prefetch.Prepare({path}, ScreenTarget());
        QTRY_VERIFY(prefetch.IsPrepared(path));
        TDecodedPicture picture;
        picture.FullSize = QSize(1, 1);
        QVERIFY(!prefetch.Take(path, ScreenTarget(), picture));
        QCOMPARE(picture.FullSize, QSize(1, 1));
        QCOMPARE(prefetch.TakenCount(), 0);
    }

    // Results for files no longer wanted are thrown away when they arrive.
    void StaleResultsAreDropped()
    {
        const QString a = Write(QStringLiteral("a.png"), DetailedImage(QSize(600, 400), 1));
        const QString b = Write(QStringLiteral("b.png"), DetailedImage(QSize(8, 8), 2));
        TPicturePrefetch prefetch;
        prefetch.Prepare({a}, ScreenTarget());
        prefetch.Prepare({b}, ScreenTarget());
        QVERIFY(Settled(prefetch));
        QCOMPARE(prefetch.PreparedCount(), 1);
        QVERIFY(prefetch.IsPrepared(b));
        QVERIFY(!prefetch.IsPrepared(a));
    }

    // A caller about to show a file waits for the decode of it under way and
    // then finds its result, without a turn of the event loop; a decode of
    // it still queued behind another is dropped, as the caller loads the
    // file sooner itself; a file not wanted at all costs no wait.
    void FinishDecodeWaitsForTheDecodeUnderWayOnly()
    {
        const QString a = Write(QStringLiteral("a.png"), DetailedImage(QSize(2400, 1600), 1));
        const QString b = Write(QStringLiteral("b.png"), DetailedImage(QSize(2400, 1600), 2));
        const QString c = Write(QStringLiteral("c.png"), DetailedImage(QSize(8, 8), 3));
        TDecodeTarget target = ScreenTarget();
        target.Area = QSize(4000, 4000);
        TPicturePrefetch prefetch;
        prefetch.Prepare({a, b}, target);
        if (!SeenDecoding(prefetch, a))
            QSKIP("the decode ended before it could be seen under way");
        prefetch.FinishDecode(c, target);
        prefetch.FinishDecode(b, target);
        QVERIFY(prefetch.IsDecoding(a));
        prefetch.FinishDecode(a, target);
        QVERIFY(!prefetch.IsDecoding(a));
        QVERIFY(prefetch.IsPrepared(a));
        TDecodedPicture picture;
        QVERIFY(prefetch.Take(a, target, picture));
        QCOMPARE(picture.FullSize, QSize(2400, 1600));

        QVERIFY(Settled(prefetch));
        QVERIFY(!prefetch.IsPrepared(b));
        QCOMPARE(prefetch.PreparedCount(), 0);
    }

    // Waiting is only for a decode for the same target: one for another
    // target would not be the picture the caller shows.
    void FinishDecodeIgnoresAnotherTarget()
    {
        const QString a = Write(QStringLiteral("a.png"), DetailedImage(QSize(2400, 1600), 1));
        TDecodeTarget target = ScreenTarget();
        target.Area = QSize(4000, 4000);
        TPicturePrefetch prefetch;
        prefetch.Prepare({a}, target);
        if (!SeenDecoding(prefetch, a))
            QSKIP("the decode ended before it could be seen under way");
        prefetch.FinishDecode(a, ScreenTarget());
        QVERIFY(prefetch.IsDecoding(a));
        QVERIFY(Settled(prefetch));
        QVERIFY(prefetch.IsPrepared(a));
    }

    // Going while a decode runs neither waits for it nor lets it touch the
    // prefetcher afterwards.
    void DestroyedWhileDecoding()
    {
        const QString a = Write(QStringLiteral("a.png"), DetailedImage(QSize(2400, 1600), 1));
        const QString b = Write(QStringLiteral("b.png"), DetailedImage(QSize(2400, 1600), 2));
        TDecodeTarget target = ScreenTarget();
        target.Area = QSize(4000, 4000);
        {
            TPicturePrefetch prefetch;
            prefetch.Prepare({a, b}, target);
            QVERIFY(prefetch.Busy());
            QVERIFY(TPicturePrefetch::RunningWorkers() >= 1);
        }
        {
            TPicturePrefetch prefetch;
            prefetch.Prepare({a, b}, target);
            prefetch.Clear();
            QVERIFY(Settled(prefetch));
            QCOMPARE(prefetch.PreparedCount(), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(TPicturePrefetch::RunningWorkers(), 0, 10000);
    }
};

VURIDEV_TEST(TestPicturePrefetch)
#include "TestPicturePrefetch.moc"
