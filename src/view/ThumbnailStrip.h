#pragma once

#include "picture/thumbnail/ThumbnailLayout.h"
#include "picture/thumbnail/ThumbnailQueue.h"
#include "sys/FileStamp.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

class TFolderCalls;

// A scrolling strip of thumbnails, each with a text line above and below it.
// The strip holds file names only: it makes a thumbnail when it first draws
// the entry, on worker threads of its own, and keeps only the reduced
// picture (the least recently shown ones are dropped again when many are
// kept). Until a thumbnail arrives its box is drawn empty; a file that cannot
// be read gets a plain placeholder. A thumbnail stands for its file as it is:
// while the strip is shown, the entries on screen are compared with their
// files once a second, and one whose file was changed, replaced, removed or
// made anew is made again. Everything here runs on the user-interface thread;
// the files are read and looked at on detached workers (sys/DetachedWorkers.h),
// which the strip and the program never wait for.
class TThumbnailStrip : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum class TThumbnailState
    {
        Missing,   // not made yet (or dropped again)
        Ready,     // made and kept
        Unreadable // the file could not be read; shown as a placeholder
    };

    explicit TThumbnailStrip(QWidget *parent = nullptr);
    // Drops the waiting thumbnails and waits for the ones being made (at most
    // one per worker thread).
    ~TThumbnailStrip() override;

    // Removes every entry and the selection; thumbnails still being made for
    // them are thrown away when they arrive.
    void Clear();

    // Painting lock, counted: while locked, changes to the entries neither
    // repaint nor resize the scroll range; the last unlock does both once.
    void LockPainting();
    void UnlockPainting();
    bool PaintingLocked() const { return FPaintLock > 0; }

    // Appends an empty entry and returns its 0-based position.
    int AppendEntry();
    int Count() const { return static_cast<int>(FEntries.size()); }

    // The file the entry's thumbnail is made from; setting another one drops
    // the entry's thumbnail. Positions outside the strip are ignored (the
    // getters return an empty text).
    void SetFileName(int position, const QString &fileName);
    QString FileName(int position) const;
    void SetTopText(int position, const QString &text);
    QString TopText(int position) const;
    void SetBottomText(int position, const QString &text);
    QString BottomText(int position) const;
    // Background of the entry's two text lines; an invalid colour leaves the
    // strip's background showing.
    void SetTextBackground(int position, const QColor &colour);
    QColor TextBackground(int position) const;

    // Selects the entry and scrolls it into view without raising ImageSelect;
    // a position outside the strip is ignored.
    void SelectFromProgram(int position);
    // The selected position, -1 when none.
    int Selected() const { return FSelected; }

    TThumbnailState ThumbnailState(int position) const;
    // Drops the thumbnails (and placeholders) on screen whose files changed
    // since they were made, so that they are made anew; the strip does this
    // itself once a second while it is shown.
    void CheckVisibleFiles();

    // Look and layout; the defaults are those of the show window's strip.
    QSize ThumbnailSize() const { return FThumbnailSize; }
    void SetThumbnailSize(QSize size);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int spacing);
    // Number of columns; -1 for as many as fit the width.
    int GridWidth() const { return FGridWidth; }
    void SetGridWidth(int columns);
    QColor SelectionColor() const { return FSelectionColor; }
    void SetSelectionColor(const QColor &colour);
    int SelectionWidth() const { return FSelectionWidth; }
    void SetSelectionWidth(int width);
    QColor ThumbnailsBorderColor() const { return FBorderColor; }
    void SetThumbnailsBorderColor(const QColor &colour);
    // How many thumbnails are kept at most before the least recently shown
    // ones are dropped (they are made again when shown again).
    int MaxKeptThumbnails() const { return FMaxKept; }
    void SetMaxKeptThumbnails(int count);

    // The layout for the present viewport width and font.
    TThumbnailLayout Layout() const;

Q_SIGNALS:
    // The user chose the entry at position with the mouse or the keys.
    void ImageSelect(int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct TEntry
    {
        QString FileName;
        QString TopText;
        QString BottomText;
        QColor TextBackground;
        QImage Thumbnail;
        bool Unreadable = false;
        // The file as it was when its thumbnail (or its failure) was made.
        TFileStamp Stamp;
        std::uint32_t LastShown = 0;
    };

    bool ValidPosition(int position) const { return position >= 0 && position < Count(); }
    void DropThumbnail(TEntry &entry);
    void DropAllThumbnails();
    void UpdateScrollRange();
    void UpdateEntry(int position);
    void SetSelection(int position);
    void ScrollToEntry(int position);
    void SelectByUser(int position);
    QSize DeviceBox() const;
    void RequestVisibleThumbnails(int first, int end);
    void StartWorkers(int count);
    void ThumbnailMade(const TThumbnailRequest &request, const QImage &thumbnail, bool made,
                       const TFileStamp &stamp);

    void DropLeastRecentlyShown();
    void DrawEntry(QPainter &painter, const TThumbnailLayout &layout, int position, int scrollTop);

    std::vector<TEntry> FEntries;
    int FSelected = -1;
    int FPaintLock = 0;
    std::uint64_t FGeneration = 1;
    std::uint32_t FShowStamp = 0;
    int FKept = 0;
    int FMaxKept = 2000;

    QSize FThumbnailSize{100, 100};
    int FSpacing = 4;
    int FGridWidth = -1;
    QColor FSelectionColor{Qt::red};
    int FSelectionWidth = 3;
    QColor FBorderColor{Qt::black};

    QTimer FCheckTimer;
    // What the strip shares with its workers, which may outlive it.
    struct TWorkerShare;
    std::shared_ptr<TWorkerShare> FShare;
    // The look at the files on screen, on a worker; 0 when none is out.
    TFolderCalls *FCalls = nullptr;
    quint64 FCheckCall = 0;
};
