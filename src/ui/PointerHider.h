#pragma once

#include <QObject>
#include <QPoint>

class QTimer;
class QWidget;

// Hides the mouse pointer over a window once it has rested there for a
// while, and shows it again as soon as it moves: a full-screen show is not
// spoilt by an arrow in the middle of a picture.
class TPointerHider : public QObject
{
    Q_OBJECT
public:
    explicit TPointerHider(QWidget *window, int restMilliseconds = 2000);

    // From Start on, the pointer hides after resting; Stop shows it for good.
    void Start();
    void Stop();
    bool Hidden() const { return FHidden; }
    // Test seam: another resting time.
    void SetRestMilliseconds(int milliseconds);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Hide();
    void Show();

    QWidget *FWindow;
    QTimer *FTimer;
    bool FRunning = false;
    bool FHidden = false;
    QPoint FLastPosition;
};
