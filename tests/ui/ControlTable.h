#pragma once

#include <QRect>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWidget>

// A window's layout as a table: one row per control, found by its object
// name, with where it sits (a rectangle in its parent; a size of 0 x 0 checks
// the position only, for labels sized by their text), its text and its tool
// tip (an empty text or tip is not checked). Each row also checks that the
// control lies whole inside the window.
inline void AddControlColumns()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
}

inline void AddControlRow(const char *control, QRect geometry, const QString &text = QString(),
                          const QString &toolTip = QString())
{
    QTest::newRow(control) << QString::fromLatin1(control) << geometry << text << toolTip;
}

// Checks the current row's control in window.
inline void CheckControlRow(const QWidget &window)
{
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    const auto *widget = window.findChild<QWidget *>(control);
    QVERIFY2(widget, qPrintable(control));
    if (geometry.size().isNull())
        QCOMPARE(widget->pos(), geometry.topLeft());
    else
        QCOMPARE(widget->geometry(), geometry);
    if (!text.isEmpty())
        QCOMPARE(widget->property("text").toString(), text);
    if (!toolTip.isEmpty())
        QCOMPARE(widget->toolTip(), toolTip);
    const QRect inWindow(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    QVERIFY2(window.rect().contains(inWindow), qPrintable(control));
}
