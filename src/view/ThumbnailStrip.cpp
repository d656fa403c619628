/*
 * Shows a scrolling grid of thumbnails and has detached workers make those for the entries on
 * screen. Painting drives the loading: each paint stamps and draws the visible entries, then
 * replaces the queue with requests for the ones lacking a thumbnail. A worker posts its result
 * back to the strip's thread, where ThumbnailMade stores it and repaints. Clear raises a
 * generation number that voids older requests and results. A timer compares the file stamps of
 * visible entries and drops outdated thumbnails, and those shown longest ago go when too many are
 * kept. Workers reach the strip only through TWorkerShare.
 */
#include "view/ThumbnailStrip.h"

#include "model/PictureFormats.h"
#include "picture/read/DecodeBudget.h"
#include "picture/read/PictureReader.h"
#include "picture/thumbnail/ThumbnailMaker.h"
#include "sys/DetachedWorkers.h"
#include "sys/FolderCalls.h"
#include "view/ClipPicture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// Two workers at least, so that one slow file does not hold up the others.
int WorkerCount()
{
    return std::max(2, QThread::idealThreadCount());
}

// How often the files of the entries on screen are looked at again.
constexpr int CheckInterval = 1000; // ms

// Box fills for an entry still waiting and for one whose file gave no thumbnail.
const QColor LoadingColour(0x18, 0x18, 0x18);
const QColor PlaceholderColour(0x50, 0x50, 0x50);

// Black text on light backgrounds, white on dark ones.
QColor TextColourOn(const QColor &background)
{
    // Without a valid background nothing is painted behind the text, so it stands on the strip's
    // black and is light grey.
    if (!background.isValid())
        return QColor(0xC0, 0xC0, 0xC0);
    // Lightness runs from 0 to 255: a grey of 0xC0 (192) gets black text, one of 0x50 (80) gets
    // white.
    return background.lightness() >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace

// The queue of requests, and what the workers read to give up a thumbnail
// that waits for the decode budget: the strip is going, or was filled anew
// since the request. Receiver, under Lock, is the strip while it lives.
struct TThumbnailStrip::TWorkerShare
{
    explicit TWorkerShare(int workers) : Queue(workers) {}

    TThumbnailQueue Queue;
    // Set once, by the destructor, and never cleared; workers read it without Lock.
    std::atomic<bool> Stopping{false};
    // The workers' view of FGeneration, which belongs to the strip's thread; Clear raises the one
    // and copies it here.
    std::atomic<std::uint64_t> LiveGeneration{1};
    std::mutex Lock;
    TThumbnailStrip *Receiver = nullptr;
};

// The share is held by shared_ptr and each worker keeps a copy, so the queue, the flags and the
// lock outlive the strip for as long as a worker still runs.
TThumbnailStrip::TThumbnailStrip(QWidget *parent)
    : QAbstractScrollArea(parent), FShare(std::make_shared<TWorkerShare>(WorkerCount())),
      FCalls(new TFolderCalls(this))
{
    FShare->Receiver = this;
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::Base, Qt::black);
    viewport()->setPalette(colours);
    // paintEvent fills the whole exposed area itself, so Qt is told not to erase it first. A paint
    // that left part of it out would show stale pixels.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    // Comes after the font is set, because the height of the text rows enters the layout.
    UpdateScrollRange();
    // Only prepared here; showEvent starts the timer and hideEvent stops it.
    FCheckTimer.setInterval(CheckInterval);
    connect(&FCheckTimer, &QTimer::timeout, this, &TThumbnailStrip::CheckVisibleFiles);
}

TThumbnailStrip::~TThumbnailStrip()
{
    FShare->Queue.Replace({});
    // A worker that waits for the decode budget gives up; one still making a
    // thumbnail finds no strip to hand it to. None is waited for: a read
    // stuck in a share must not hold the window.
    FShare->Stopping = true;
    // Stopping has to be set before this, or a woken worker would find nothing changed and go on
    // waiting.
    DecodeBudget().WakeWaiters();
    // Waits out a worker that is just posting its result. Those that take the lock later find no
    // receiver and drop theirs.
    const std::lock_guard<std::mutex> guard(FShare->Lock);
    FShare->Receiver = nullptr;
}

void TThumbnailStrip::Clear()
{
    FEntries.clear();
    FEntries.shrink_to_fit();
    FSelected = -1;
    FKept = 0;
    // Positions start again at 0 after a clear, so this number tells a late result for the old
    // entry 3 from one for the new entry 3. It is raised and copied before the waiters are woken,
    // so that they find their requests outdated.
    ++FGeneration;
    FShare->LiveGeneration = FGeneration;
    FShare->Queue.Replace({});
    DecodeBudget().WakeWaiters();
    if (!PaintingLocked()) {
        UpdateScrollRange();
        viewport()->update();
    }
}

// Locks nest. While the count is above zero, clearing, appending, changing an entry and scrolling
// to one leave the viewport and the scroll range alone, which spares a recalculation for each
// entry when many are added. Paint events that come for other reasons still run.
void TThumbnailStrip::LockPainting()
{
    ++FPaintLock;
}

void TThumbnailStrip::UnlockPainting()
{
    // A surplus unlock is ignored, so the count cannot fall below zero.
    if (FPaintLock == 0)
        return;
    if (--FPaintLock == 0) {
        // Catches up with what was held back. The range comes first: a scroll bar clamps its value
        // to the range, so with the old one an entry appended meanwhile might be out of reach.
        UpdateScrollRange();
        if (FSelected >= 0)
            ScrollToEntry(FSelected);
        viewport()->update();
    }
}

// The new entry is blank and is not requested from the workers until SetFileName gives it a file.
// Returns its position, which stays valid until Clear.
int TThumbnailStrip::AppendEntry()
{
    FEntries.emplace_back();
    const int position = Count() - 1;
    if (!PaintingLocked()) {
        UpdateScrollRange();
        UpdateEntry(position);
    }
    return position;
}

void TThumbnailStrip::SetFileName(int position, const QString &fileName)
{
    if (!ValidPosition(position))
        return;
    TEntry &entry = FEntries[static_cast<std::size_t>(position)];
    // Setting the same name again keeps the thumbnail instead of making it anew.
    if (entry.FileName == fileName)
        return;
    entry.FileName = fileName;
    // The repaint below finds no thumbnail and asks for one. A result still under way for the old
    // name is turned away in ThumbnailMade, which compares the names.
    DropThumbnail(entry);
    entry.Unreadable = false;
    UpdateEntry(position);
}

// A position outside the strip gives an empty string, here and in TopText and BottomText, and an
// invalid colour in TextBackground. The setters ignore such a position.
QString TThumbnailStrip::FileName(int position) const
{
    return ValidPosition(position) ? FEntries[static_cast<std::size_t>(position)].FileName
                                   : QString();
}

void TThumbnailStrip::SetTopText(int position, const QString &text)
{
    if (!ValidPosition(position))
        return;
    FEntries[static_cast<std::size_t>(position)].TopText = text;
    UpdateEntry(position);
}

QString TThumbnailStrip::TopText(int position) const
{
    return ValidPosition(position) ? FEntries[static_cast<std::size_t>(position)].TopText
                                   : QString();
}

void TThumbnailStrip::SetBottomText(int position, const QString &text)
{
    if (!ValidPosition(position))
        return;
    FEntries[static_cast<std::size_t>(position)].BottomText = text;
    UpdateEntry(position);
}

QString TThumbnailStrip::BottomText(int position) const
{
    return ValidPosition(position) ? FEntries[static_cast<std::size_t>(position)].BottomText
                                   : QString();
}

// The colour fills both text rows of the entry, even where a text is empty; an invalid colour
// leaves them black.
void TThumbnailStrip::SetTextBackground(int position, const QColor &colour)
{
    if (!ValidPosition(position))
        return;
    FEntries[static_cast<std::size_t>(position)].TextBackground = colour;
    UpdateEntry(position);
}

QColor TThumbnailStrip::TextBackground(int position) const
{
    return ValidPosition(position) ? FEntries[static_cast<std::size_t>(position)].TextBackground
                                   : QColor();
}

// Works like SelectByUser but emits no ImageSelect, so a caller that answers that signal does not
// hear of its own change. An invalid position leaves the selection as it was.
void TThumbnailStrip::SelectFromProgram(int position)
{
    if (!ValidPosition(position))
        return;
    SetSelection(position);
    ScrollToEntry(position);
}

// Missing covers several cases: no such entry, no file name yet, a thumbnail still being made, and
// one dropped to save memory.
TThumbnailStrip::TThumbnailState TThumbnailStrip::ThumbnailState(int position) const
{
    if (!ValidPosition(position))
        return TThumbnailState::Missing;
    const TEntry &entry = FEntries[static_cast<std::size_t>(position)];
    if (entry.Unreadable)
        return TThumbnailState::Unreadable;
    return entry.Thumbnail.isNull() ? TThumbnailState::Missing : TThumbnailState::Ready;
}

void TThumbnailStrip::SetThumbnailSize(QSize size)
{
    size = size.expandedTo(QSize(1, 1));
    if (size == FThumbnailSize)
        return;
    FThumbnailSize = size;
    // Thumbnails are made for one box size, so none fits any longer. The Unreadable marks go too,
    // which gives failed files another try. Results under way for the old box are turned away by
    // its size in ThumbnailMade.
    DropAllThumbnails();
    UpdateScrollRange();
    viewport()->update();
}

void TThumbnailStrip::SetSpacing(int spacing)
{
    FSpacing = std::max(0, spacing);
    UpdateScrollRange();
    viewport()->update();
}

void TThumbnailStrip::SetGridWidth(int columns)
{
    // Zero and negative numbers are all stored as -1, so the layout has to know only one such
    // value.
    FGridWidth = columns > 0 ? columns : -1;
    UpdateScrollRange();
    viewport()->update();
}

void TThumbnailStrip::SetSelectionColor(const QColor &colour)
{
    FSelectionColor = colour;
    viewport()->update();
}

void TThumbnailStrip::SetSelectionWidth(int width)
{
    FSelectionWidth = std::max(0, width);
    viewport()->update();
}

void TThumbnailStrip::SetThumbnailsBorderColor(const QColor &colour)
{
    FBorderColor = colour;
    viewport()->update();
}

// The limit is at least 1 and applies at once, but it is not strict: entries on screen are kept
// even when they alone exceed it.
void TThumbnailStrip::SetMaxKeptThumbnails(int count)
{
    FMaxKept = std::max(1, count);
    if (FKept > FMaxKept)
        DropLeastRecentlyShown();
}

// Worked out afresh at each call, so there is no stored geometry to go stale. Painting, scrolling
// and finding the clicked entry all use it and therefore agree. A text row is two pixels higher
// than the font.
TThumbnailLayout TThumbnailStrip::Layout() const
{
    return TThumbnailLayout::For(viewport()->width(), FThumbnailSize, FSpacing,
                                 fontMetrics().height() + 2, FGridWidth);
}

// FKept counts the entries whose thumbnail is not null, so it is lowered only if there was an
// image to drop. Unreadable is left to the caller.
void TThumbnailStrip::DropThumbnail(TEntry &entry)
{
    if (!entry.Thumbnail.isNull()) {
        entry.Thumbnail = QImage();
        --FKept;
    }
}

void TThumbnailStrip::DropAllThumbnails()
{
    for (TEntry &entry : FEntries) {
        entry.Thumbnail = QImage();
        entry.Unreadable = false;
    }
    FKept = 0;
}

void TThumbnailStrip::UpdateScrollRange()
{
    const TThumbnailLayout layout = Layout();
    QScrollBar *bar = verticalScrollBar();
    const int page = viewport()->height();
    // With 1000 pixels of content and a page of 300 the range is 0 to 700; content shorter than
    // the page gives 0 to 0.
    bar->setRange(0, std::max(0, layout.ContentHeight(Count()) - page));
    bar->setPageStep(std::max(1, page));
    // One wheel notch (three steps) moves by one row.
    bar->setSingleStep(std::max(1, layout.RowPitch() / 3));
}

// Repaints one entry if any of it is on screen. An invalid position is allowed and does nothing,
// which SetSelection relies on when there was no selection.
void TThumbnailStrip::UpdateEntry(int position)
{
    if (PaintingLocked() || !ValidPosition(position))
        return;
    // The selection frame lies outside the cell, so the area must take it in; otherwise remains of
    // the frame would stay when the selection moves on.
    const int margin = FSelectionWidth + 1;
    QRect area = Layout().CellRect(position).adjusted(-margin, -margin, margin, margin);
    // From content coordinates to those of the viewport.
    area.translate(0, -verticalScrollBar()->value());
    if (area.intersects(viewport()->rect()))
        viewport()->update(area);
}

void TThumbnailStrip::SetSelection(int position)
{
    if (position == FSelected)
        return;
    const int previous = FSelected;
    FSelected = position;
    UpdateEntry(previous);
    UpdateEntry(position);
}

// Scrolls no further than needed to bring the entry into view, and not at all if it is there
// already.
void TThumbnailStrip::ScrollToEntry(int position)
{
    if (PaintingLocked() || !ValidPosition(position))
        return;
    // Brings the selection frame into view too, but never more than the spacing.
    const int margin = std::min(FSelectionWidth, FSpacing);
    const QRect cell = Layout().CellRect(position).adjusted(0, -margin, 0, margin);
    QScrollBar *bar = verticalScrollBar();
    const int page = viewport()->height();
    // QRect::bottom() is the last row inside, hence the + 1 below. With a page of 300 at value 0,
    // a cell from 280 to 379 scrolls to 80. A cell 400 high from 280 would give 380 and lose its
    // top edge, so the smaller value, its top at 280, is taken.
    if (cell.top() < bar->value())
        bar->setValue(cell.top());
    else if (cell.bottom() + 1 > bar->value() + page)
        bar->setValue(std::min(cell.top(), cell.bottom() + 1 - page));
}

void TThumbnailStrip::SelectByUser(int position)
{
    if (!ValidPosition(position))
        return;
    SetSelection(position);
    ScrollToEntry(position);
    // Emitted last, so that a slot finds the selection already moved, and also when the entry was
    // selected before: a second click on it is reported again.
    Q_EMIT ImageSelect(position);
}

// The thumbnail box in device pixels, rounded up so that the image is not too small for it: 101
// wide at a ratio of 1.25 is 126.25 and gives 127. The value changes when the window moves to a
// screen with another ratio.
QSize TThumbnailStrip::DeviceBox() const
{
    const qreal ratio = devicePixelRatioF();
    return QSize(static_cast<int>(std::ceil(FThumbnailSize.width() * ratio)),
                 static_cast<int>(std::ceil(FThumbnailSize.height() * ratio)));
}

void TThumbnailStrip::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::black);
    const TThumbnailLayout layout = Layout();
    const int top = verticalScrollBar()->value();
    int first = 0, end = 0;
    layout.VisibleRange(top, viewport()->height(), Count(), first, end);
    // One stamp for each paint: entries shown together count as equally recent, and a higher stamp
    // means shown later. DropLeastRecentlyShown goes by it.
    ++FShowStamp;
    // Runs over all visible entries, even if only a part is exposed, because the stamps and the
    // requests below must cover the whole screen.
    for (int position = first; position < end; ++position) {
        FEntries[static_cast<std::size_t>(position)].LastShown = FShowStamp;
        if (position != FSelected)
            DrawEntry(painter, layout, position, top);
    }
    // The selected entry last, so that its frame lies over its neighbours.
    if (FSelected >= first && FSelected < end)
        DrawEntry(painter, layout, FSelected, top);
    // Asking at each paint keeps the queue in step with scrolling: entries that have left the
    // screen are no longer in the new list.
    RequestVisibleThumbnails(first, end);
}

void TThumbnailStrip::DrawEntry(QPainter &painter, const TThumbnailLayout &layout, int position,
                                int scrollTop)
{
    const TEntry &entry = FEntries[static_cast<std::size_t>(position)];
    const QPoint shift(0, -scrollTop);

    const auto drawText = [&](const QRect &rect, const QString &text) {
        if (entry.TextBackground.isValid())
            painter.fillRect(rect, entry.TextBackground);
        if (text.isEmpty())
            return;
        painter.setPen(TextColourOn(entry.TextBackground));
        const QString shown =
            painter.fontMetrics().elidedText(text, Qt::ElideMiddle, rect.width() - 2);
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    };
    drawText(layout.TopTextRect(position).translated(shift), entry.TopText);
    drawText(layout.BottomTextRect(position).translated(shift), entry.BottomText);

    const QRect box = layout.ThumbnailRect(position).translated(shift);
    if (!entry.Thumbnail.isNull()) {
        painter.fillRect(box, Qt::black);
        // The image's pixels divided by the ratio set in ThumbnailMade: 200 pixels at ratio 2 are
        // drawn 100 wide, and in a box of 120 they start 10 from its left edge.
        const QSizeF shown = entry.Thumbnail.deviceIndependentSize();
        const QRectF target(box.left() + (box.width() - shown.width()) / 2.0,
                            box.top() + (box.height() - shown.height()) / 2.0, shown.width(),
                            shown.height());
        painter.drawImage(target, entry.Thumbnail);
    } else {
        painter.fillRect(box, entry.Unreadable ? PlaceholderColour : LoadingColour);
    }
    painter.setPen(FBorderColor);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one wider and higher than its size, so it is shrunk by one
    // to stay within the box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));

    if (position == FSelected && FSelectionWidth > 0) {
        const int w = FSelectionWidth;
        // Four bars around the cell. The upper and lower ones take the corners and the side ones
        // fit between them: a cell of 100 x 80 with w = 3 gives a frame of 106 x 86 and side bars
        // 80 high.
        const QRect frame = layout.CellRect(position).translated(shift).adjusted(-w, -w, w, w);
        painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), w), FSelectionColor);
        painter.fillRect(QRect(frame.left(), frame.bottom() + 1 - w, frame.width(), w),
                         FSelectionColor);
        painter.fillRect(QRect(frame.left(), frame.top() + w, w, frame.height() - 2 * w),
                         FSelectionColor);
        painter.fillRect(QRect(frame.right() + 1 - w, frame.top() + w, w, frame.height() - 2 * w),
                         FSelectionColor);
    }
}

void TThumbnailStrip::RequestVisibleThumbnails(int first, int end)
{
    std::vector<TThumbnailRequest> requests;
    const QSize box = DeviceBox();
    for (int position = first; position < end; ++position) {
        const TEntry &entry = FEntries[static_cast<std::size_t>(position)];
        // Unreadable entries must be left out: each failed result causes a repaint, which would
        // ask for the same file again without end.
        if (entry.FileName.isEmpty() || entry.Unreadable || !entry.Thumbnail.isNull())
            continue;
        requests.push_back(TThumbnailRequest{FGeneration, position, entry.FileName, box});
    }
    // An empty list is passed on as well, so that requests from an earlier paint do not linger.
    StartWorkers(FShare->Queue.Replace(std::move(requests)));
}

// Each worker serves requests until the queue has none left for it, then ends.
void TThumbnailStrip::StartWorkers(int count)
{
    for (int i = 0; i < count; ++i) {
        // The worker touches nothing of the strip but what they share, and
        // hands each result to the user-interface thread as a queued call.
        RunDetached([share = FShare] {
            // One reader serves all requests of this worker.
            TPictureReader reader;
            // Declared outside the loop because the callback below holds a reference to it and
            // must see the request in hand, whichever that is.
            TThumbnailRequest request;
            // Thumbnails wait for the pixels behind the visible picture, and
            // give up when the strip goes or is filled anew meanwhile.
            reader.SetPriority(TDecodePriority::Waiting, [&share, &request] {
                return share->Stopping.load() || request.Generation != share->LiveGeneration.load();
            });
            while (share->Queue.Take(request)) {
                // Stamped before reading: a change while the file is read
                // shows as a changed stamp at the next look.
                const TFileStamp stamp = TFileStamp::Of(request.FileName);
                QImage thumbnail;
                // A clip shows a frame of it, marked as a clip.
                const bool made =
                    IsClipFile(request.FileName)
                        ? MakeClipThumbnail(request.FileName, request.Box, thumbnail)
                        : MakeThumbnail(reader, request.FileName, request.Box, thumbnail);
                // Posted under the lock: the strip cannot go between the
                // check and the post, and a posted call dies with it.
                const std::lock_guard<std::mutex> guard(share->Lock);
                if (TThumbnailStrip *strip = share->Receiver)
                    QMetaObject::invokeMethod(
                        strip,
                        [strip, request, thumbnail, made, stamp] {
                            // Runs later on the strip's thread, so it needs no lock. It works on
                            // copies, as the worker may be on its next request by then.
                            strip->ThumbnailMade(request, thumbnail, made, stamp);
                        },
                        Qt::QueuedConnection);
            }
        });
    }
}

void TThumbnailStrip::ThumbnailMade(const TThumbnailRequest &request, const QImage &thumbnail,
                                    bool made, const TFileStamp &stamp)
{
    // Told for outdated results too, and so placed before the checks that return early.
    FShare->Queue.Finished(request.Generation, request.Position);
    if (request.Generation != FGeneration || !ValidPosition(request.Position))
        return;
    TEntry &entry = FEntries[static_cast<std::size_t>(request.Position)];
    // The entry may have been given another file, or the box another size,
    // while the thumbnail was being made; the repaint then asks anew.
    if (entry.FileName == request.FileName && request.Box == DeviceBox()) {
        // Kept for a failed file as well, so that CheckVisibleFiles notices when the file changes
        // and has it tried again.
        entry.Stamp = stamp;
        if (made) {
            // An entry that already had a thumbnail is counted; replacing its image must not count
            // it twice.
            if (entry.Thumbnail.isNull())
                ++FKept;
            entry.Thumbnail = thumbnail;
            // Lets DrawEntry show the image at its size in device pixels, without scaling it up on
            // a dense screen.
            entry.Thumbnail.setDevicePixelRatio(devicePixelRatioF());
            entry.Unreadable = false;
        } else {
            DropThumbnail(entry);
            entry.Unreadable = true;
        }
    }
    UpdateEntry(request.Position);
    if (FKept > FMaxKept)
        DropLeastRecentlyShown();
}

// Compares the stamps of the files on screen with those taken when their thumbnails were made.
// Runs at each timer tick and once when the strip is shown.
void TThumbnailStrip::CheckVisibleFiles()
{
    // One look at a time: a share that does not answer gets no pile of them.
    if (FCalls->Pending(FCheckCall))
        return;
    int first = 0, end = 0;
    Layout().VisibleRange(verticalScrollBar()->value(), viewport()->height(), Count(), first, end);
    // A copy of what the comparison needs, so that it does not touch FEntries.
    struct TLook
    {
        int Position;
        QString FileName;
        TFileStamp Stamp;
    };
    std::vector<TLook> looks;
    for (int position = first; position < end; ++position) {
        const TEntry &entry = FEntries[static_cast<std::size_t>(position)];
        // Entries still waiting have no result to compare; the paint has already asked for them.
        if (entry.Thumbnail.isNull() && !entry.Unreadable)
            continue;
        looks.push_back({position, entry.FileName, entry.Stamp});
    }
    if (looks.empty())
        return;
    const std::uint64_t generation = FGeneration;
    // The first function reads the file stamps from its own copies and uses no member of the
    // strip; the second gets the changed ones and alone touches the entries.
    FCheckCall = FCalls->StartAndWait<std::vector<TLook>>(
        [looks] {
            // The ones whose file has changed since their thumbnail was made.
            std::vector<TLook> changed;
            for (const TLook &look : looks)
                if (!(TFileStamp::Of(look.FileName) == look.Stamp))
                    changed.push_back(look);
            return changed;
        },
        [this, generation](const std::vector<TLook> &changed) {
            // After a Clear the positions belong to other entries.
            if (generation != FGeneration)
                return;
            for (const TLook &look : changed) {
                if (!ValidPosition(look.Position))
                    continue;
                TEntry &entry = FEntries[static_cast<std::size_t>(look.Position)];
                // The entry has been given another file or a newer result since the look began, so
                // this finding no longer concerns it.
                if (entry.FileName != look.FileName || !(entry.Stamp == look.Stamp))
                    continue;
                // Drawn as waiting, and asked for anew by that paint.
                DropThumbnail(entry);
                // A file that could not be read before gets another try now that it has changed.
                entry.Unreadable = false;
                UpdateEntry(look.Position);
            }
        });
}

void TThumbnailStrip::DropLeastRecentlyShown()
{
    // Drop down to three quarters of the limit, so that this runs seldom; the
    // entries on screen are never dropped.
    int first = 0, end = 0;
    Layout().VisibleRange(verticalScrollBar()->value(), viewport()->height(), Count(), first, end);
    std::vector<int> kept;
    // FKept is the upper bound; those on screen are left out.
    kept.reserve(static_cast<std::size_t>(FKept));
    for (int position = 0; position < Count(); ++position)
        if (!FEntries[static_cast<std::size_t>(position)].Thumbnail.isNull() &&
            (position < first || position >= end))
            kept.push_back(position);
    // With a limit of 100 the target is 75, so 101 kept thumbnails give a surplus of 26, or fewer
    // if fewer lie off screen. Below a limit of 4 the quarter rounds to 0 and the target is the
    // limit itself.
    const int target = FMaxKept - FMaxKept / 4;
    const int surplus = std::min<int>(FKept - target, static_cast<int>(kept.size()));
    if (surplus <= 0)
        return;
    // Moves the entries with the lowest stamps to the front in no particular order, which is
    // cheaper than sorting them all. The surplus is at least 1 here, so the position is valid.
    std::nth_element(kept.begin(), kept.begin() + (surplus - 1), kept.end(), [this](int a, int b) {
        return FEntries[static_cast<std::size_t>(a)].LastShown <
               FEntries[static_cast<std::size_t>(b)].LastShown;
    });
    // A dropped entry is simply made anew when it next comes on screen.
    for (int i = 0; i < surplus; ++i)
        DropThumbnail(FEntries[static_cast<std::size_t>(kept[static_cast<std::size_t>(i)])]);
}

void TThumbnailStrip::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The width enters the layout and the height is the page, so either one can change the range.
    UpdateScrollRange();
}

void TThumbnailStrip::mousePressEvent(QMouseEvent *event)
{
    // The strip takes every click on its thumbnails; only the left button
    // selects.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // The layout counts from the top of the content: a click at y = 40 with the bar at 200 is
    // looked up at 240.
    const QPoint point = event->position().toPoint() + QPoint(0, verticalScrollBar()->value());
    const int position = Layout().PositionAt(point, Count());
    if (position >= 0)
        SelectByUser(position);
}

void TThumbnailStrip::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void TThumbnailStrip::keyPressEvent(QKeyEvent *event)
{
    // Without entries there is nothing to move to, and the clamp below would get an upper bound of
    // -1.
    if (Count() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const TThumbnailLayout layout = Layout();
    // At least one row, so the page keys still move when a row is higher than the viewport. A
    // height of 500 with a pitch of 120 gives 4 rows, which at 5 columns is a step of 20 entries.
    const int rowsPerPage = std::max(1, viewport()->height() / layout.RowPitch());
    // Negative when nothing is selected; the arrow and page keys then all go to the first entry.
    const int current = FSelected;
    int target;
    switch (event->key()) {
    case Qt::Key_Up:
        target = current < 0 ? 0 : current - layout.Columns;
        break;
    case Qt::Key_Down:
        target = current < 0 ? 0 : current + layout.Columns;
        break;
    case Qt::Key_Left:
        target = current < 0 ? 0 : current - 1;
        break;
    case Qt::Key_Right:
        target = current < 0 ? 0 : current + 1;
        break;
    case Qt::Key_PageUp:
        target = current < 0 ? 0 : current - rowsPerPage * layout.Columns;
        break;
    case Qt::Key_PageDown:
        target = current < 0 ? 0 : current + rowsPerPage * layout.Columns;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = Count() - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Steps of a row or a page stop at the ends; a single step past an end
    // does nothing.
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)
        target = std::clamp(target, 0, Count() - 1);
    // Left from the first entry gives -1 and Right from the last gives Count(), both invalid. Down
    // from 7 among 10 entries in 4 columns gives 11, clamped to 9. A target equal to the current
    // entry is not reported again.
    if (ValidPosition(target) && target != current)
        SelectByUser(target);
    // Taken even when nothing moved, so that a key pressed at an end does not go on to the parent.
    event->accept();
}

// The requests emptied here are not lost: the first paint after showing asks again for what is
// still missing.
void TThumbnailStrip::hideEvent(QHideEvent *event)
{
    // Nothing hidden needs a thumbnail; the ones being made still arrive.
    FShare->Queue.Replace({});
    FCheckTimer.stop();
    QAbstractScrollArea::hideEvent(event);
}

void TThumbnailStrip::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // What changed while the strip was hidden shows at its first look.
    CheckVisibleFiles();
    // The first tick comes a whole interval later, hence the direct look before it.
    FCheckTimer.start();
}

void TThumbnailStrip::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // The font height sets the height of the text rows and so that of the content. The thumbnails
    // stay, as their box does not depend on the font.
    if (event->type() == QEvent::FontChange) {
        UpdateScrollRange();
        viewport()->update();
    }
}
