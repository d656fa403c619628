#pragma once

// Lets one test executable per layer hold many Qt Test classes: each test file
// registers its class with VURIDEV_TEST, and the shared main runs them all.

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

using TTestFactory = std::function<std::unique_ptr<QObject>()>;

std::vector<std::pair<const char *, TTestFactory>> &TestRegistry();

struct TTestRegistration
{
    TTestRegistration(const char *name, TTestFactory factory)
    {
        TestRegistry().emplace_back(name, std::move(factory));
    }
};

#define VURIDEV_TEST(Class)                                                                        \
    static const TTestRegistration Class##Registration(                                            \
        #Class, [] { return std::unique_ptr<QObject>(new Class); });
