#pragma once

#include "picture/bitmap/Bitmap24.h"
#include "picture/geometry/Fit.h"
#include "picture/read/DecodeTarget.h"
#include "picture/read/PictureReader.h"
#include "picture/resample/ResampleFilter.h"
#include "transition/CameraMove.h"
#include "transition/TransitionHost.h"
#include "transition/TransitionType.h"

#include <QFont>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class TPictureProcessor;
class TTransitionEngine;

// A widget that holds one decoded picture and draws it scaled and placed by
// its fit rule on a background colour. The picture's full size drives the
// fit; the pixels held may be a reduced decode and are drawn scaled to the
// full size times the zoom. 100 % zoom is one picture pixel per device pixel.
// The scaled display is kept, so repainting an unchanged view is one copy.
// User-interface thread only.
class TPictureView : public QWidget, public ITransitionHost
{
    Q_OBJECT
public:
    explicit TPictureView(QWidget *parent = nullptr);
    ~TPictureView() override;

    // Background colour as 0xRRGGBB.
    std::uint32_t Background() const override { return FBackground; }
    void SetBackground(std::uint32_t rgb);

    bool AutoShrink() const { return FFit.AutoShrink; }
    void SetAutoShrink(bool on);
    bool AutoStretch() const { return FFit.AutoStretch; }
    void SetAutoStretch(bool on);
    bool AutoFit() const { return FFit.AutoFit; }
    void SetAutoFit(bool on);
    bool Center() const { return FCenter; }
    void SetCenter(bool on);
    // Filter for drawing at a zoom other than 100 %; repaints when it changes.
    TResampleFilter ZoomFilter() const { return FZoomFilter; }
    void SetZoomFilter(TResampleFilter filter);
    // When on, a changed display is first drawn without filter and the filter
    // follows a moment later.
    bool DelayZoomFilter() const { return FDelayZoomFilter; }
    void SetDelayZoomFilter(bool on);
    // True while a display drawn without filter waits for the delayed filter.
    bool ZoomFilterPending() const { return FFilterPending; }
    // Draws the pending filtered display now (the delay timer's handler).
    void ApplyDelayedZoomFilter();

    // Replaces the picture: pixels, and the full size it stands for (an empty
    // fullSize means the pixels' own size). Refits and repaints.
    void SetPicture(TBitmap24 pixels, QSize fullSize = {});
    // The next frame of an animated picture: other pixels of the picture
    // held, which keeps its full size (and so its place), its facts, its
    // caption and its camera move. Pixels of another size are taken as a new
    // picture (SetPicture). Repaints; during a transition the frame shows
    // once it has ended.
    void SetAnimationFrame(TBitmap24 pixels);
    // SetPicture for a picture decoded ahead for DecodeTarget(); its display,
    // when one was drawn ahead for what the view draws now, is taken as the
    // view's display instead of being drawn again.
    void SetPreparedPicture(TDecodedPicture picture, TPreparedDisplay display);
    // Loads a file through the view's reader, decoding no more pixels than the
    // view can show. No error reaches the caller: on failure the reader keeps
    // its message and the view is left without a picture (background only).
    void LoadFromFile(const QString &fileName);
    // What LoadFromFile decodes for now. A picture decoded elsewhere (another
    // thread) by the same reader call for this target and given to SetPicture
    // is the picture LoadFromFile would have shown.
    TDecodeTarget DecodeTarget() const;
    // The picture filled with the background colour; its size stays. Repaints.
    void Clear();
    // Holds a picture: at least 2 pixels wide or at least 2 pixels high.
    bool HoldsPicture() const;

    const TBitmap24 &Picture() const { return FPicture; }
    // The metadata of the picture loaded from a file (LoadFromFile,
    // SetPreparedPicture); none for pictures set otherwise.
    const TPictureFacts &Facts() const { return FFacts; }
    // The full size the picture stands for (the fit rule's w x h).
    QSize PictureSize() const { return FFullSize; }
    TPictureReader &Reader() { return FReader; }
    TPictureProcessor &Processor();

    // The layout: zoom in percent and where the picture lies in the client
    // area, in device pixels.
    double Zoom() const { return FZoom; }
    QRect PictureRect() const { return FPictureRect; }
    QSize ClientDeviceSize() const;
    int PaintLockCount() const { return FPaintLock; }
    // How often the scaled display has been drawn; a repaint of an unchanged
    // view copies the kept display and does not count.
    int DisplayBuilds() const { return FDisplayBuilds; }
    // How many displays drawn ahead the view has taken over.
    int DisplaysTaken() const { return FDisplaysTaken; }

    // An animated picture change: CaptureTransitionStart keeps what the view
    // shows now (cutting off a running transition); after the new picture is
    // loaded, StartTransition animates from that to the new display over
    // duration ms and returns at once. The engine is made on first use.
    void CaptureTransitionStart();
    void StartTransition(TTransitionType effect, int duration);
    // The view's engine, or nullptr before the first transition request.
    TTransitionEngine *TransitionEngine() const { return FEngine.get(); }
    // Makes the memory that transitions on the view at its present size
    // need (the engine's images, the frame in the surface's format) ahead
    // of the first one and keeps it, so that the first frame of a
    // transition is not held up by the system handing out fresh memory.
    // Creates the engine when there is none.
    void ReserveTransitionMemory();
    // Gives back what ReserveTransitionMemory and past transitions keep:
    // for a view that shows no transition for a while.
    void ReleaseTransitionMemory();

    // A caption over the picture: the text (lines split at line breaks, each
    // cut short with an ellipsis where it is wider than the view allows)
    // near the lower edge over a soft shade, as part of the display, so
    // that a transition carries it with the picture. Empty: none.
    void SetCaption(const QString &text);
    const QString &Caption() const { return FCaption; }
    void SetCaptionFont(const QFont &font);
    // Room kept free below the caption, in device pixels (for a line the
    // window shows over the view's lower edge).
    void SetCaptionMargin(int pixels);
    // Where the caption's shade begins, in device pixels from the top; the
    // client height when there is none.
    int CaptionTop() const;

    // The slow camera move: while a picture stands, it is drawn filled and
    // travelling, or zooming (see PlanCameraMove), over the move's duration
    // from the end of its transition, by the clock's elapsed time. Each new
    // picture draws a new choice; a picture turned or recoloured keeps its
    // choice and where it is. Off: the fit rule places the picture.
    void SetCameraMove(bool on);
    bool CameraMove() const { return FCameraOn; }
    void SetCameraMoveDuration(int milliseconds);
    int CameraMoveDuration() const { return FCameraDuration; }
    // The move's clock (wrapping milliseconds, default GetTickCount) and
    // chance (default a fresh random choice per picture), for tests.
    void SetCameraClock(std::function<std::uint32_t()> clock);
    void SetCameraChooser(std::function<TCameraChoice()> chooser);
    // The path of the picture held now; empty without a move.
    const TCameraPath &CameraPath() const { return FCameraPath; }
    // The move's frame handler: puts the placement for the time now on the
    // screen when it differs from the one shown. Runs at the screen's
    // refresh rate while the move is on.
    void CameraTick();
    // How many of the move's placements have been drawn.
    int CameraFrames() const { return FCameraFrames; }

    // ITransitionHost. Sizes are in device pixels.
    int ClientWidth() const override { return ClientDeviceSize().width(); }
    int ClientHeight() const override { return ClientDeviceSize().height(); }
    void RenderDisplay(TBitmap24 &bitmap) override;
    void LockPainting() override;
    void UnlockPainting() override;
    void UnlockPaintingQuiet() override;
    void PresentFrame(const TBitmap24 &frame) override;
    void Refresh() override;
    const TBitmap24 *CurrentPicture() const override;
    void ZoomToRect(const TPictureRect &rect) override;

Q_SIGNALS:
    // The client size changed; emitted before the view refits to it, so that a
    // running transition can be stopped first.
    void ClientSizeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The area a load decodes for (device pixels): the picture is decoded
    // large enough to fill it at the fit zoom in either orientation.
    virtual QSize DecodeAreaSize() const;

private:
    friend class TPictureProcessor;
    // After the processor changed the picture in place (fullSize: its new
    // full size): refit and repaint.
    void PictureChanged(QSize fullSize);
    // Fit rule (unless keepZoom and a zoom was set by ZoomToRect), then a new
    // display on the next paint.
    void UpdateLayout(bool keepZoom);
    void ComputeLayout(bool keepZoom);
    void InvalidateDisplay();
    void EnsureDisplay();
    QSize DrawSizeFor(QSize fullSize) const;
    // A new picture: a new choice of move, begun now.
    void NewCameraMove();
    bool CameraActive() const;
    double CameraProgress() const;
    void UpdateCameraTimer();
    // The caption drawn into the display and its surface copy.
    void DrawCaption();

    TBitmap24 FPicture;
    QSize FFullSize;
    TPictureFacts FFacts;
    std::uint32_t FBackground = 0x000000;
    TFitSettings FFit;
    bool FCenter = true;
    TResampleFilter FZoomFilter = rfNone;
    bool FDelayZoomFilter = false;

    double FZoom = 100.0;
    QRect FPictureRect;
    QSize FLayoutSize;
    bool FZoomedToRect = false;

    TBitmap24 FDisplay;   // background and scaled picture, client size
    QImage FDisplayImage; // the same in the backing store's format
    bool FDisplayValid = false;
    int FDisplayBuilds = 0;
    int FDisplaysTaken = 0;
    bool FFilterPending = false;
    bool FFilterDue = false; // the next display is drawn with the filter at once
    QTimer FFilterTimer;

    int FPaintLock = 0;
    const TBitmap24 *FFrame = nullptr;
    // The frame in the surface's format; kept from one transition to the
    // next, so that its memory is not faulted in again at every first frame.
    QImage FFrameImage;

    QString FCaption;
    QFont FCaptionFont;
    int FCaptionMargin = 0;
    QImage FCaptionImage; // the shade and text, premultiplied, the view's width
    bool FDisplayHasCaption = false;

    bool FCameraOn = false;
    int FCameraDuration = 30000;
    std::function<std::uint32_t()> FCameraClock;
    std::function<TCameraChoice()> FCameraChooser;
    TCameraChoice FCameraChoice;
    TCameraPath FCameraPath;
    QRect FFitRect;
    std::uint32_t FCameraStart = 0;
    int FCameraFrames = 0;
    QTimer FCameraTimer;
    TCameraCanvas FCameraCanvas;

    TPictureReader FReader;
    std::unique_ptr<TPictureProcessor> FProcessor;
    // Last, so that it goes first: it refers to the view.
    std::unique_ptr<TTransitionEngine> FEngine;
};
