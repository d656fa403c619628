/*
 * Keeps the number of a spin edit in its text alone: Value parses the line edit and clamps the
 * result on every call, so no stored number can disagree with what is shown. Typing is filtered by
 * keyPressEvent and validate, which let unfinished input such as "-" stand. Steps from buttons,
 * keys and wheel run through stepBy into SetValue, while focusOutEvent tidies typed text by
 * itself.
 */
#include "ui/SpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

#include <algorithm>

namespace {

bool IsSpinCharacter(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-') ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

} // namespace

std::optional<qint64> ParseSpinText(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Empty text and a lone sign end here: without a digit there is no number.
    if (i == text.size())
        return std::nullopt;
    // Far beyond any range a spin edit has, so saturating here changes nothing
    // that the range would not change anyway.
    constexpr qint64 Limit = 1'000'000'000'000'000'000;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // The test comes before the multiplication, so qint64 cannot overflow: from 10^17 on the
        // value becomes Limit, and further digits keep it there.
        value = value >= Limit / 10 ? Limit : value * 10 + (c.unicode() - '0');
    }
    return negative ? -value : value;
}

TSpinEdit::TSpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    setAccelerated(false);
    setKeyboardTracking(false);
    lineEdit()->setText(QStringLiteral("0"));
}

void TSpinEdit::SetRange(int minValue, int maxValue)
{
    FMinValue = minValue;
    // std::clamp needs a lower bound not above the upper one, so SetRange(5, 3) gives the range 5
    // to 5. The text shown is not adjusted here.
    FMaxValue = std::max(minValue, maxValue);
}

int TSpinEdit::Clamp(qint64 value) const
{
    return static_cast<int>(std::clamp<qint64>(value, FMinValue, FMaxValue));
}

int TSpinEdit::Value() const
{
    return Clamp(ParseSpinText(lineEdit()->text()).value_or(0));
}

void TSpinEdit::SetValue(qint64 value)
{
    const QString text = QString::number(Clamp(value));
    // Texts are compared, not numbers: SetValue(7) over "007" rewrites the field and emits
    // ValueChanged, though Value() was 7 before.
    if (lineEdit()->text() == text)
        return;
    lineEdit()->setText(text);
    Q_EMIT ValueChanged(Value());
}

void TSpinEdit::stepBy(int steps)
{
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    // Added in 64 bits, so a step from a value near the int limits is clamped instead of
    // overflowing.
    SetValue(qint64(Value()) + steps);
    selectAll();
}

QValidator::State TSpinEdit::validate(QString &input, int &) const
{
    // Any mix of signs and digits may stand while typing; what it means is
    // decided when the value is read.
    return std::all_of(input.cbegin(), input.cend(), IsSpinCharacter) ? QValidator::Acceptable
                                                                      : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    // Both directions stay enabled even at a limit; there SetValue clamps to the number already
    // shown and emits nothing.
    return StepUpEnabled | StepDownEnabled;
}

void TSpinEdit::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Backspace and the like carry unprintable text or none and pass on, as do Ctrl shortcuts;
    // pasted text is then checked by validate.
    const bool printable = !text.isEmpty() && text[0].isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable && !std::all_of(text.cbegin(), text.cend(), IsSpinCharacter)) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TSpinEdit::wheelEvent(QWheelEvent *event)
{
    // One step per notch, whatever the modifiers; fine-grained wheels add up.
    FWheelRemainder += event->angleDelta().y();
    // With three turns of 50 the sum reaches 150: one step, and 30 is left for the next event.
    // Division truncates towards zero, so turning back works alike.
    const int steps = FWheelRemainder / 120;
    FWheelRemainder -= steps * 120;
    if (steps != 0 && isEnabled())
        stepBy(steps);
    event->accept();
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    const int value = Value();
    // With a range of 0 to 2000, a typed "5000" becomes "2000" and is announced; text already in
    // its final form is left alone and emits nothing.
    if (lineEdit()->text() != QString::number(value)) {
        lineEdit()->setText(QString::number(value));
        Q_EMIT ValueChanged(value);
    }
    QAbstractSpinBox::focusOutEvent(event);
}
