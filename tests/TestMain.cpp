#include "TestRegistry.h"
#include "sys/DetachedWorkers.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <cstring>

std::vector<std::pair<const char *, TTestFactory>> &TestRegistry()
{
    static std::vector<std::pair<const char *, TTestFactory>> registry;
    return registry;
}

// Runs every registered test class, or only those named with -class NAME
// (repeatable); all other arguments go to Qt Test unchanged.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::vector<const char *> only;
    std::vector<char *> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-class") == 0 && i + 1 < argc)
            only.push_back(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    int failed = 0;
    for (auto &[name, factory] : TestRegistry()) {
        if (!only.empty() && std::none_of(only.begin(), only.end(),
                                          [&](const char *n) { return std::strcmp(n, name) == 0; }))
            continue;
        std::unique_ptr<QObject> test = factory();
        failed += QTest::qExec(test.get(), static_cast<int>(args.size()), args.data()) != 0 ? 1 : 0;
    }
    // A worker still decoding must not meet the static destructors.
    return EndWithoutBusyWorkers(failed == 0 ? 0 : 1, 10000);
}
