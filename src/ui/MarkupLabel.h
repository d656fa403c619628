#pragma once

#include <QTextDocument>
#include <QWidget>

// Fills the document from a small mark-up: FONT (face, size in points, color),
// B, U, I, BR and A (href), tag names and attributes in any letter case, the
// entities &lt; &gt; &amp; &quot; &apos; &nbsp; and &#n;. Blanks are kept as
// written and a line break in the text breaks the line; unknown tags are left
// out and a "<" that opens no tag is shown as it is.
void FillMarkupDocument(QTextDocument &document, const QString &markup, const QFont &baseFont);

// The text with every mark-up character written as an entity, so that it is
// shown exactly as it is.
QString EscapeMarkup(const QString &text);

// A label that renders that mark-up with word wrap inside its width.
class TMarkupLabel : public QWidget
{
    Q_OBJECT
public:
    explicit TMarkupLabel(QWidget *parent = nullptr);

    QString Text() const { return FText; }
    void SetText(const QString &markup);
    // The background behind the text; an invalid colour leaves it transparent.
    void SetBackground(const QColor &color);

    // The text as shown, line breaks as "\n".
    QString PlainText() const;
    const QTextDocument &Document() const { return FDocument; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void LinkActivated(const QString &href);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void Rebuild();
    QString LinkAt(const QPointF &position) const;

    QString FText;
    QColor FBackground;
    QTextDocument FDocument;
};
