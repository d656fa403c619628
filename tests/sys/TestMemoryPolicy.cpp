#include "TestRegistry.h"
#include "sys/MemoryPolicy.h"

#include <QTest>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

// With the policy, a large block freed gives its memory back to the system
// at once, also after the C library has seen a large block freed (which by
// itself makes it keep the next ones in its heap).
class TestMemoryPolicy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void LargeBlocksAreMappingsOfTheirOwn()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer brings its own allocator");
#else
        ReturnLargeBlocksToTheSystem();
        constexpr std::size_t Large = 8 << 20;
        void *first = std::malloc(Large);
        QVERIFY(first != nullptr);
        std::memset(first, 1, Large);
        std::free(first);

        const std::size_t heap = mallinfo2().arena;
        void *second = std::malloc(Large / 2);
        QVERIFY(second != nullptr);
        std::memset(second, 2, Large / 2);
        const struct mallinfo2 held = mallinfo2();
        std::free(second);
        QVERIFY2(held.arena < heap + Large / 4, "the block came from the heap");
        QVERIFY(held.hblkhd >= Large / 2);
        QVERIFY(mallinfo2().hblkhd < held.hblkhd);
#endif
    }
};

VURIDEV_TEST(TestMemoryPolicy)
#include "TestMemoryPolicy.moc"
