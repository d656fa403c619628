#pragma once

#include <QLabel>
#include <QWidget>

// The start-up window shown while the main window is created: a white card
// with a navy outline, a yellow band carrying the icon, the maker and the
// program title.
class TPQSplashFRM : public QWidget
{
    Q_OBJECT
public:
    explicit TPQSplashFRM(QWidget *parent = nullptr);

    // Shows the form centred on the screen and draws it at once, before the
    // main window's creation keeps the event loop busy.
    void ShowNow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void FormCreate();

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lbTitle = nullptr;
    QLabel *Label2 = nullptr;
};
