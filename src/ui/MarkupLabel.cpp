/*
 * Turns a small HTML-like mark-up into a QTextDocument and shows it in a widget with clickable
 * links. The fill function scans the mark-up once, collecting plain characters and decoded
 * entities in a run; at each tag it hands the run to a writer, which inserts it with the format in
 * force, and then lets the tag change that format. The label keeps the mark-up string beside the
 * finished document, because a font change needs a new fill while a new width only needs a new
 * wrap. Painting and link lookup both work on that one document, placed at the widget's origin.
 */
#include "ui/MarkupLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <vector>

namespace {

// The mark-up's point sizes are meant for the 96 dots per inch that the
// dialogs' pixel layouts assume.
int PointsToPixels(double points)
{
    // 9 points become 12 pixels; tiny sizes that round to 0 are raised to 1, as a pixel size must
    // be positive.
    return std::max(1, static_cast<int>(std::lround(points * 96.0 / 72.0)));
}

// One tag as read, known or not; the writer decides what it means and passes over names it does
// not handle.
struct TMarkupTag
{
    QString Name; // lower case, "/" in front for an end tag
    QHash<QString, QString> Attributes;
};

// Reads the tag that starts at text[start] == '<'; false when none is there.
bool ReadTag(const QString &text, qsizetype start, TMarkupTag &tag, qsizetype &end)
{
    // The first '>' ends the tag, even inside a quoted value.
    const qsizetype close = text.indexOf(QLatin1Char('>'), start + 1);
    if (close < 0)
        return false;
    const QString inner = text.mid(start + 1, close - start - 1).trimmed();
    qsizetype i = 0;
    QString name;
    if (i < inner.size() && inner[i] == QLatin1Char('/'))
        name += inner[i++];
    while (i < inner.size() && (inner[i].isLetterOrNumber()))
        name += inner[i++];
    // Something like "<>" or "<!--" is no tag, and the caller then shows its '<' as text.
    if (name.isEmpty() || name == QLatin1String("/"))
        return false;
    tag.Name = name.toLower();
    tag.Attributes.clear();
    // Each pass takes one attribute: size="9" stores size with 9, and a key without '=' gets an
    // empty value. So "<br/>" still has the name br, with "/" as a harmless key. A repeated key
    // keeps its last value.
    while (i < inner.size()) {
        while (i < inner.size() && inner[i].isSpace())
            ++i;
        QString key;
        while (i < inner.size() && !inner[i].isSpace() && inner[i] != QLatin1Char('='))
            key += inner[i++];
        while (i < inner.size() && inner[i].isSpace())
            ++i;
        QString value;
        if (i < inner.size() && inner[i] == QLatin1Char('=')) {
            ++i;
            while (i < inner.size() && inner[i].isSpace())
                ++i;
            if (i < inner.size() &&
                (inner[i] == QLatin1Char('"') || inner[i] == QLatin1Char('\''))) {
                const QChar quote = inner[i++];
                while (i < inner.size() && inner[i] != quote)
                    value += inner[i++];
                // Skips the closing quote. When it is missing, i passes the end of inner, and the
                // bounds tests stop every loop.
                ++i;
            } else {
                while (i < inner.size() && !inner[i].isSpace())
                    value += inner[i++];
            }
        }
        if (!key.isEmpty())
            tag.Attributes.insert(key.toLower(), value);
    }
    end = close + 1;
    return true;
}

// Reads the entity that starts at text[start] == '&'; false when none is there.
bool ReadEntity(const QString &text, qsizetype start, QString &character, qsizetype &end)
{
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'), start + 1);
    // The longest form needed, "&#x10FFFF;", has its semicolon 9 places on. The limit keeps a lone
    // '&' in ordinary text from pairing with a distant semicolon.
    if (semicolon < 0 || semicolon - start > 10)
        return false;
    const QString name = text.mid(start + 1, semicolon - start - 1);
    static const QHash<QString, QString> named{
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QString(QChar(0xA0))},
    };
    if (const auto found = named.find(name.toLower()); found != named.end()) {
        character = *found;
    } else if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        // Zero, values past the last Unicode code point and surrogate halves are no characters;
        // the entity then stays in the text as written.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        const char32_t c = code;
        // A code above 0xFFFF takes two UTF-16 units, so the result is a string and not a single
        // QChar.
        character = QString::fromUcs4(&c, 1);
    } else {
        return false;
    }
    end = semicolon + 1;
    return true;
}

// Appends text to a document while following the open tags. Bold, underline and italic are
// counters, so nested tags of one kind need as many end tags; fonts form a stack, and there is one
// current link. The kinds are independent, so end tags may come in a different order from their
// start tags.
class TMarkupWriter
{
public:
    TMarkupWriter(QTextDocument &document, const QFont &baseFont) : FCursor(&document)
    {
        QTextCharFormat base;
        base.setFont(baseFont);
        // The bottom entry is never popped, so FFonts.back() is valid at all times.
        FFonts.push_back(base);
    }

    void Text(const QString &text)
    {
        // A line break in the text breaks the line; CR LF counts once.
        QString run;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                    text[i + 1] == QLatin1Char('\n'))
                    ++i;
                // A line separator breaks the line without starting a new paragraph.
                run += QChar::LineSeparator;
            } else {
                run += c;
            }
        }
        if (!run.isEmpty())
            FCursor.insertText(run, Current());
    }

    void Tag(const TMarkupTag &tag)
    {
        const QString &name = tag.Name;
        if (name == QLatin1String("br")) {
            FCursor.insertText(QString(QChar::LineSeparator), Current());
        } else if (name == QLatin1String("b")) {
            ++FBold;
        } else if (name == QLatin1String("/b")) {
            // Stopping at zero keeps a stray end tag from cancelling a later start tag.
            FBold = std::max(0, FBold - 1);
        } else if (name == QLatin1String("u")) {
            ++FUnderline;
        } else if (name == QLatin1String("/u")) {
            FUnderline = std::max(0, FUnderline - 1);
        } else if (name == QLatin1String("i")) {
            ++FItalic;
        } else if (name == QLatin1String("/i")) {
            FItalic = std::max(0, FItalic - 1);
        } else if (name == QLatin1String("font")) {
            // Starts from the enclosing font, so a tag that names only a colour keeps the outer
            // face and size.
            QTextCharFormat format = FFonts.back();
            if (const QString face = tag.Attributes.value(QStringLiteral("face")); !face.isEmpty())
                format.setFontFamilies({face});
            bool ok = false;
            const double size = tag.Attributes.value(QStringLiteral("size")).toDouble(&ok);
            // A missing or non-numeric size leaves ok false and the inherited size stands; 12
            // gives 16 pixels.
            if (ok && size > 0 && size < 500)
                format.setProperty(QTextFormat::FontPixelSize, PointsToPixels(size));
            if (const QColor color(tag.Attributes.value(QStringLiteral("color"))); color.isValid())
                format.setForeground(color);
            // Pushed even when no attribute was usable, so that the matching end tag removes this
            // entry and not the outer one.
            FFonts.push_back(format);
        } else if (name == QLatin1String("/font")) {
            if (FFonts.size() > 1)
                FFonts.pop_back();
        } else if (name == QLatin1String("a")) {
            // Links do not nest: a second start tag replaces the first. Without an href the text
            // stays ordinary.
            FLink = tag.Attributes.value(QStringLiteral("href"));
        } else if (name == QLatin1String("/a")) {
            FLink.clear();
        }
    }

private:
    QTextCharFormat Current() const
    {
        // Combines the top font with the counters and the link. The link colour is set last and so
        // wins over a font tag's colour.
        QTextCharFormat format = FFonts.back();
        format.setFontWeight(FBold > 0 ? QFont::Bold : QFont::Normal);
        format.setFontUnderline(FUnderline > 0 || !FLink.isEmpty());
        format.setFontItalic(FItalic > 0);
        if (!FLink.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(FLink);
            format.setForeground(QColor(0, 0, 0xCC));
        }
        return format;
    }

    QTextCursor FCursor;
    std::vector<QTextCharFormat> FFonts;
    int FBold = 0;
    int FUnderline = 0;
    int FItalic = 0;
    QString FLink;
};

} // namespace

void FillMarkupDocument(QTextDocument &document, const QString &markup, const QFont &baseFont)
{
    document.clear();
    document.setDefaultFont(baseFont);
    document.setDocumentMargin(0);
    // Long paths have no blanks to break at; they break anywhere instead.
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    // Created after the clearing, so that its cursor starts in the empty document; each insertion
    // moves it on to the new end.
    TMarkupWriter writer(document, baseFont);
    QString run;
    qsizetype i = 0;
    while (i < markup.size()) {
        const QChar c = markup[i];
        TMarkupTag tag;
        QString character;
        qsizetype end = 0;
        if (c == QLatin1Char('<') && ReadTag(markup, i, tag, end)) {
            // The run must go out before the tag takes effect: in "a<b>c" the a is inserted plain,
            // and only the c is bold.
            writer.Text(run);
            run.clear();
            writer.Tag(tag);
            i = end;
        } else if (c == QLatin1Char('&') && ReadEntity(markup, i, character, end)) {
            // The decoded character is not scanned again, so "&lt;b&gt;" shows as <b> and opens no
            // tag.
            run += character;
            i = end;
        } else {
            run += c;
            ++i;
        }
    }
    // Text after the last tag is still waiting in the run.
    writer.Text(run);
}

// Makes any text show literally when put into mark-up. The '&' has to be replaced too: a literal
// "&lt;" becomes "&amp;lt;" and is shown as typed, not as '<'.
QString EscapeMarkup(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<':
            result += QLatin1String("&lt;");
            break;
        case '>':
            result += QLatin1String("&gt;");
            break;
        case '&':
            result += QLatin1String("&amp;");
            break;
        default:
            result += c;
        }
    }
    return result;
}

TMarkupLabel::TMarkupLabel(QWidget *parent) : QWidget(parent)
{
    // Without tracking, Qt reports moves only while a button is held, and the cursor could not
    // change over a link.
    setMouseTracking(true);
    FDocument.setDocumentMargin(0);
}

void TMarkupLabel::SetText(const QString &markup)
{
    FText = markup;
    Rebuild();
}

void TMarkupLabel::SetBackground(const QColor &color)
{
    FBackground = color;
    update();
}

// Gives the text as shown, without tags: "a<br>b" yields two lines joined by a newline.
QString TMarkupLabel::PlainText() const
{
    QString text = FDocument.toPlainText();
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// Fills the document again from the stored mark-up; needed whenever the text or the font changes,
// since the inserted formats carry the font they were made with.
void TMarkupLabel::Rebuild()
{
    FillMarkupDocument(FDocument, FText, font());
    FDocument.setTextWidth(width());
    // The wanted height depends on the text, so the surrounding layout has to ask again.
    updateGeometry();
    update();
}

QSize TMarkupLabel::sizeHint() const
{
    const int width = minimumWidth() > 0 ? minimumWidth() : 300;
    return {width, heightForWidth(width)};
}

int TMarkupLabel::heightForWidth(int width) const
{
    // Measures in a document of its own, so that asking about another width does not rewrap the
    // one on display. Each call parses the whole mark-up.
    QTextDocument measure;
    FillMarkupDocument(measure, FText, font());
    measure.setTextWidth(width);
    // Rounded up, as 37.2 cut to 37 would clip the last line.
    return static_cast<int>(std::ceil(measure.size().height()));
}

void TMarkupLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // An invalid colour means that no fill is done here.
    if (FBackground.isValid())
        painter.fillRect(rect(), FBackground);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    // The layout draws text that has no colour of its own in the Text role; this gives it the
    // window text colour, while links and coloured fonts keep theirs.
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    context.clip = rect();
    FDocument.documentLayout()->draw(&painter, context);
}

void TMarkupLabel::resizeEvent(QResizeEvent *event)
{
    // The formats do not depend on the width, so wrapping again is enough.
    FDocument.setTextWidth(width());
    QWidget::resizeEvent(event);
}

void TMarkupLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        Rebuild();
    QWidget::changeEvent(event);
}

QString TMarkupLabel::LinkAt(const QPointF &position) const
{
    // The document is drawn without an offset, so widget coordinates serve as document
    // coordinates. Empty when no link lies there.
    return FDocument.documentLayout()->anchorAt(position);
}

void TMarkupLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (LinkAt(event->position()).isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(event);
}

void TMarkupLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The place of the release decides which link is meant; other buttons give an empty link and
    // no signal.
    const QString link = event->button() == Qt::LeftButton ? LinkAt(event->position()) : QString();
    if (!link.isEmpty())
        Q_EMIT LinkActivated(link);
    QWidget::mouseReleaseEvent(event);
}
