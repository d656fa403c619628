#pragma once

// Answers the modal windows that a test opens: each new modal window gets the
// next action, in order. Polls the event loop of the modal window itself, so
// no test waits on the wall clock.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class TModalAnswers : public QObject
{
public:
    using TAction = std::function<void(QWidget *window)>;

    explicit TModalAnswers(std::vector<TAction> actions) : FActions(std::move(actions))
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Poll(); });
        FTimer.start();
    }

    // How many windows were answered.
    int Answered() const { return static_cast<int>(FNext); }
    // The texts of the message boxes answered, in order.
    QStringList Texts;

    // Clicks a button of a message box, recording its text.
    static TAction Press(QMessageBox::StandardButton button, QStringList *texts = nullptr)
    {
        return [button, texts](QWidget *window) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (!box)
                return;
            if (texts)
                *texts << box->text();
            box->button(button)->click();
        };
    }

private:
    void Poll()
    {
        QWidget *window = QApplication::activeModalWidget();
        if (!window || FNext >= FActions.size())
            return;
        for (const QPointer<QWidget> &seen : FSeen) {
            if (seen == window)
                return;
        }
        FSeen.emplace_back(window);
        if (auto *box = qobject_cast<QMessageBox *>(window))
            Texts << box->text();
        FActions[FNext++](window);
    }

    std::vector<TAction> FActions;
    std::vector<QPointer<QWidget>> FSeen;
    std::size_t FNext = 0;
    QTimer FTimer;
};
