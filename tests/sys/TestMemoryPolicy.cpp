#include "TestRegistry.h"
#include "sys/MemoryPolicy.h"

#include <QTest>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

class TestMemoryPolicy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ThresholdFollowsTheScreen_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<qulonglong>("threshold");
        QTest::newRow("no screen") << 0 << 0 << qulonglong(128 * 1024);
        QTest::newRow("tiny screen") << 100 << 100 << qulonglong(128 * 1024);
        QTest::newRow("full HD") << 1920 << 1080 << qulonglong(1920 * 1080 * 5);
        QTest::newRow("QHD") << 2560 << 1440 << qulonglong(2560 * 1440 * 5);
        // The C library maps blocks of 32 MiB and more on their own anyway.
        QTest::newRow("4K") << 3840 << 2160 << qulonglong(32 * 1024 * 1024);
    }
    void ThresholdFollowsTheScreen()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(qulonglong, threshold);
        QCOMPARE(qulonglong(BlockOfItsOwnFor(width, height)), threshold);
    }

    // A block above the threshold freed gives its memory back to the system
    // at once, also after the C library has seen a large block freed (which
    // by itself makes it keep the next ones in its heap); a screen's frame
    // comes from the heap, for reuse.
    void LargeBlocksAreMappingsOfTheirOwn()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer brings its own allocator");
#else
        const std::size_t threshold = BlockOfItsOwnFor(1920, 1080);
        ReturnLargeBlocksToTheSystem(threshold);
        void *huge = std::malloc(4 * threshold);
        QVERIFY(huge != nullptr);
        std::memset(huge, 1, 4 * threshold);
        std::free(huge);

        const std::size_t heap = mallinfo2().arena;
        void *picture = std::malloc(2 * threshold);
        QVERIFY(picture != nullptr);
        std::memset(picture, 2, 2 * threshold);
        const struct mallinfo2 held = mallinfo2();
        std::free(picture);
        QVERIFY2(held.arena < heap + threshold, "the picture came from the heap");
        QVERIFY(held.hblkhd >= 2 * threshold);
        QVERIFY(mallinfo2().hblkhd < held.hblkhd);

        const std::size_t mapped = mallinfo2().hblkhd;
        void *frame = std::malloc(1920 * 1080 * 4);
        QVERIFY(frame != nullptr);
        QVERIFY2(mallinfo2().hblkhd == mapped, "the frame was mapped on its own");
        std::free(frame);
#endif
    }
};

VURIDEV_TEST(TestMemoryPolicy)
#include "TestMemoryPolicy.moc"
