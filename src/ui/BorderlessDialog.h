#pragma once

#include "ui/Fonts.h"

#include <QDialog>
#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSize>

// Top-left corner that centres a window of the given size on the owner's
// rectangle, moved inside the available screen area where it fits.
QPoint CenteredTopLeft(const QSize &size, const QRect &owner, const QRect &available);

// A panel with a single dark border line and, inside it, a raised bevel of
// BevelWidth pixels; its children are placed relative to its top-left corner.
class TBevelPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TBevelPanel(int bevelWidth, const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int FBevelWidth;
};

// A modal dialog without title bar: a border of BorderWidth pixels around one
// panel that holds the controls, centred on its owner's window when shown.
class TBorderlessDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int BorderWidth = 4;
    static constexpr int PanelBevel = 4;

    // clientSize: the panel's size; the window is BorderWidth larger on each side.
    TBorderlessDialog(const QSize &clientSize, const QString &caption, QWidget *owner);

    TBevelPanel *Panel() const { return FPanel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    TBevelPanel *FPanel;
};
