#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;

// Lets a window see every key pressed in it before the part that has the
// focus; the key then goes on to that part unchanged.
class TKeyPreview : public QObject
{
    Q_OBJECT
public:
    TKeyPreview(QWidget *window, std::function<void(QKeyEvent *)> handler);
    ~TKeyPreview() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *FWindow;
    std::function<void(QKeyEvent *)> FHandler;
};
