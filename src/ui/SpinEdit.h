#pragma once

#include <QAbstractSpinBox>
#include <optional>

// The number a spin edit's text stands for: an optional sign and digits, read
// with saturation; empty for any other text.
std::optional<qint64> ParseSpinText(const QString &text);

// A numeric spin edit: only "+", "-", digits and control keys can be typed
// (anything else beeps); the buttons, Up, Down and the wheel step by one, Page
// Up and Page Down by ten. A text that is no whole number reads as 0. Setting
// the value, stepping and leaving the field bring it into the range and show it.
class TSpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget *parent = nullptr);

    void SetRange(int minValue, int maxValue);
    int MinValue() const { return FMinValue; }
    int MaxValue() const { return FMaxValue; }

    // The number of the text brought into the range; 0 (then the minimum) for
    // a text that is no whole number.
    int Value() const;
    // Shows the value brought into the range.
    void SetValue(qint64 value);

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

Q_SIGNALS:
    void ValueChanged(int value);

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int Clamp(qint64 value) const;

    int FMinValue = 0;
    int FMaxValue = 100;
    int FWheelRemainder = 0;
};
