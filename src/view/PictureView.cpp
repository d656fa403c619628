/*
 * Keeps one picture and a drawing of it at client size, and copies that drawing to the screen on
 * each unlocked paint. Changes to the picture or its fit go through ComputeLayout, which sets zoom
 * and placement and clears FDisplayValid; the next paint or RenderDisplay then has EnsureDisplay
 * draw picture, caption and surface copy again. While FPaintLock is above zero, a paint shows only
 * the frame given to PresentFrame. The camera move uses the same path: its timer changes
 * FPictureRect and invalidates the display.
 */
#include "view/PictureView.h"

#include "picture/bitmap/Bitmap24Image.h"
#include "picture/resample/Resample.h"
#include "picture/resample/Rgb32.h"
#include "sys/TickClock.h"
#include "transition/TransitionEngine.h"
#include "view/CaptionOverlay.h"
#include "view/PictureProcessor.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// How long a display drawn without filter waits for its filtered version.
constexpr int FilterDelayMs = 300;

} // namespace

TPictureView::TPictureView(QWidget *parent) : QWidget(parent)
{
    // The view paints every pixel of its area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    FFit.AutoShrink = true;
    FFilterTimer.setSingleShot(true);
    FFilterTimer.setInterval(FilterDelayMs);
    connect(&FFilterTimer, &QTimer::timeout, this, &TPictureView::ApplyDelayedZoomFilter);
    FCameraTimer.setTimerType(Qt::PreciseTimer);
    connect(&FCameraTimer, &QTimer::timeout, this, &TPictureView::CameraTick);
}

TPictureView::~TPictureView() = default;

TPictureProcessor &TPictureView::Processor()
{
    if (!FProcessor)
        FProcessor = std::make_unique<TPictureProcessor>(*this);
    return *FProcessor;
}

void TPictureView::SetBackground(std::uint32_t rgb)
{
    // Only the low 24 bits count, so 0xFF102030 after 0x102030 is no change.
    rgb &= 0xFFFFFF;
    if (rgb == FBackground)
        return;
    FBackground = rgb;
    InvalidateDisplay();
    update();
}

void TPictureView::SetAutoShrink(bool on)
{
    if (on == FFit.AutoShrink)
        return;
    FFit.AutoShrink = on;
    UpdateLayout(false);
}

void TPictureView::SetAutoStretch(bool on)
{
    if (on == FFit.AutoStretch)
        return;
    FFit.AutoStretch = on;
    UpdateLayout(false);
}

void TPictureView::SetAutoFit(bool on)
{
    if (on == FFit.AutoFit)
        return;
    FFit.AutoFit = on;
    UpdateLayout(false);
}

void TPictureView::SetCenter(bool on)
{
    if (on == FCenter)
        return;
    FCenter = on;
    UpdateLayout(false);
}

void TPictureView::SetZoomFilter(TResampleFilter filter)
{
    if (filter == FZoomFilter)
        return;
    FZoomFilter = filter;
    InvalidateDisplay();
    update();
}

void TPictureView::SetDelayZoomFilter(bool on)
{
    if (on == FDelayZoomFilter)
        return;
    FDelayZoomFilter = on;
    // Without this the unfiltered display would stay until the timer fires.
    if (!on && FFilterPending)
        ApplyDelayedZoomFilter();
}

void TPictureView::ApplyDelayedZoomFilter()
{
    FFilterTimer.stop();
    // EnsureDisplay clears the pending flag without stopping the timer, so a timeout can find
    // nothing left to do.
    if (!FFilterPending)
        return;
    FFilterPending = false;
    // Tells the next EnsureDisplay to filter at once. Without it that draw would again be made
    // unfiltered and restart the timer, and the filter would never be reached.
    FFilterDue = true;
    FDisplayValid = false;
    update();
}

void TPictureView::SetPicture(TBitmap24 pixels, QSize fullSize)
{
    if (pixels.IsEmpty())
        fullSize = QSize();
    else if (fullSize.isEmpty())
        fullSize = QSize(pixels.Width(), pixels.Height());
    FPicture = std::move(pixels);
    FFullSize = fullSize;
    // Callers that have facts must assign them after SetPicture, because they are cleared here.
    FFacts = {};
    FCameraCanvas.Reset();
    // Needs the new FPicture, since it asks HoldsPicture, and must come before the layout, which
    // plans the path from the choice and start time set here.
    NewCameraMove();
    UpdateLayout(false);
}

void TPictureView::SetAnimationFrame(TBitmap24 pixels)
{
    if (pixels.Width() != FPicture.Width() || pixels.Height() != FPicture.Height() ||
        pixels.IsEmpty()) {
        // SetPicture clears the facts, so they are carried around the call.
        TPictureFacts facts = std::move(FFacts);
        SetPicture(std::move(pixels), {});
        FFacts = std::move(facts);
        return;
    }
    // The size is the same, so zoom and placement still hold and only the pixels need drawing
    // again.
    FPicture = std::move(pixels);
    FCameraCanvas.Reset();
    InvalidateDisplay();
    update();
}

void TPictureView::SetPreparedPicture(TDecodedPicture picture, TPreparedDisplay display)
{
    SetPicture(std::move(picture.Pixels), picture.FullSize);
    FFacts = std::move(picture.Facts);
    // The display drawn ahead is this view's own only when it was drawn for
    // the layout, filter and colour the view has now; else the view draws it.
    const TDisplayTarget now = DecodeTarget().Display;
    // SetPicture has already laid out the new picture, so FPictureRect and FLayoutSize can be
    // compared with what the display was drawn for. On any mismatch FDisplayValid is still false
    // and the next paint draws the display.
    if (display.IsEmpty() || now.Client.isEmpty() || !(display.Target == now) ||
        display.Background != FBackground || display.PictureRect != FPictureRect ||
        now.Client != FLayoutSize || FZoomedToRect || CameraActive())
        return;
    FDisplay = std::move(display.Pixels);
    FDisplayImage = std::move(display.Image);
    FDisplayImage.setDevicePixelRatio(devicePixelRatioF());
    FDisplayValid = true;
    FDisplayHasCaption = false;
    FFilterPending = false;
    FFilterDue = false;
    FFilterTimer.stop();
    ++FDisplaysTaken;
}

void TPictureView::LoadFromFile(const QString &fileName)
{
    // The picture shown so far is given up before the new one is decoded, so
    // that the view never holds two pictures; no paint comes in between.
    FPicture = TBitmap24();
    TDecodedPicture decoded;
    const TDrawSizeFunction drawSize = [this](QSize fullSize) { return DrawSizeFor(fullSize); };
    if (FReader.LoadFromFile(fileName, decoded, drawSize, FBackground)) {
        SetPicture(std::move(decoded.Pixels), decoded.FullSize);
        FFacts = std::move(decoded.Facts);
    } else
        // A picture that cannot be read leaves no stale picture behind: the
        // view shows its background.
        SetPicture(TBitmap24());
}

void TPictureView::Clear()
{
    FPicture.Fill(FBackground);
    InvalidateDisplay();
    update();
}

bool TPictureView::HoldsPicture() const
{
    return FPicture.Width() >= 2 || FPicture.Height() >= 2;
}

QSize TPictureView::ClientDeviceSize() const
{
    // Rounds to whole device pixels: a width of 333 at ratio 1.5 is 499.5 and becomes 500.
    const double ratio = devicePixelRatioF();
    return {static_cast<int>(std::lround(width() * ratio)),
            static_cast<int>(std::lround(height() * ratio))};
}

QSize TPictureView::DecodeAreaSize() const
{
    // A show's view changes size with the thumbnail strip; decoding for the
    // whole screen keeps a later, larger fit sharp.
    QSize area = ClientDeviceSize();
    if (const QScreen *s = screen()) {
        const QSize screenSize = s->size() * s->devicePixelRatio();
        // Takes the larger value of each side: a view of 800 x 1200 on a screen of 1920 x 1080
        // gives 1920 x 1200.
        area = area.expandedTo(screenSize);
    }
    return area;
}

TDecodeTarget TPictureView::DecodeTarget() const
{
    TDecodeTarget target{DecodeAreaSize(), FFit, FBackground, FCameraOn, {}};
    // A display that waits for its delayed filter is not drawn ahead, nor
    // one the camera move draws.
    if (!FDelayZoomFilter && !FCameraOn)
        target.Display = TDisplayTarget{ClientDeviceSize(), FCenter, FZoomFilter};
    return target;
}

QSize TPictureView::DrawSizeFor(QSize fullSize) const
{
    return DecodeTarget().DrawSize(fullSize);
}

void TPictureView::PictureChanged(QSize fullSize)
{
    FFullSize = FPicture.IsEmpty() ? QSize() : fullSize;
    // Changed in place: the move's halved copies are stale. The move itself
    // goes on with its choice and time, refitted to a turned picture.
    FCameraCanvas.Reset();
    UpdateLayout(false);
}

void TPictureView::UpdateLayout(bool keepZoom)
{
    ComputeLayout(keepZoom);
    update();
}

void TPictureView::ComputeLayout(bool keepZoom)
{
    const QSize client = ClientDeviceSize();
    // A placement made by ZoomToRect survives only when the caller asks for it and the client size
    // is still the one it was made for. Otherwise the flag is cleared first, because CameraActive
    // below reports no move while it is set.
    if (!(keepZoom && FZoomedToRect && client == FLayoutSize)) {
        FZoomedToRect = false;
        FZoom = FitZoom(FFullSize, client, FFit);
        FPictureRect = PictureRectInView(FFullSize, FZoom, client, FCenter);
        // Keeps the fit rule's own placement for planning the move; FPictureRect is overwritten
        // below when a move is active.
        FFitRect = FPictureRect;
        FCameraPath = {};
        if (CameraActive()) {
            FCameraPath = PlanCameraMove(FFullSize, client, FFitRect, FCameraChoice);
            FPictureRect = CameraPlacementAt(FCameraPath, CameraProgress());
            // A placement 2400 wide for a full width of 1600 is 150 percent. CameraActive has
            // ruled out an empty full size, so the divisor is not zero.
            FZoom = 100.0 * FPictureRect.width() / FFullSize.width();
        }
    }
    FLayoutSize = client;
    InvalidateDisplay();
}

void TPictureView::InvalidateDisplay()
{
    FDisplayValid = false;
}

void TPictureView::EnsureDisplay()
{
    const QSize client = ClientDeviceSize();
    // The device size also follows the pixel ratio, so it can change without the widget being
    // resized. Despite keepZoom the fit rule is applied here, as the sizes differ.
    if (client != FLayoutSize)
        ComputeLayout(true);
    if (FDisplayValid && FDisplay.Width() == client.width() && FDisplay.Height() == client.height())
        return;
    // A failed resize leaves before the filter flags and the build count change, and the next
    // paint tries again.
    if (!FDisplay.Resize(client.width(), client.height()))
        return;
    TResampleFilter filter = FZoomFilter;
    FFilterPending = false;
    // The flag serves one draw only; a later change is delayed again.
    const bool due = std::exchange(FFilterDue, false);
    // ComputeLayout leaves the path empty when no move is active.
    if (!FCameraPath.Start.isEmpty()) {
        // The move's frames are area averages of their own, always smooth.
        FCameraCanvas.Draw(FPicture, FPictureRect, FBackground, FDisplay);
        ++FCameraFrames;
    } else {
        // Drawing without filter or with the nearest pixel is not put off. Starting the timer
        // again restarts its interval, so a run of redraws less than 300 ms apart gets one
        // filtered draw, after the last of them.
        if (FDelayZoomFilter && !due && filter != rfNone && filter != rfNearest) {
            filter = rfNone;
            FFilterPending = true;
            FFilterTimer.start();
        }
        DrawDisplay(FPicture, FPictureRect, FBackground, filter, FDisplay);
    }
    // The caption must be in FDisplay before the conversion, so that the screen copy and the
    // pixels RenderDisplay hands out both carry it.
    DrawCaption();
    BitmapToRgb32(FDisplay, FDisplayImage);
    FDisplayImage.setDevicePixelRatio(devicePixelRatioF());
    FDisplayValid = true;
    ++FDisplayBuilds;
}

void TPictureView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (FPaintLock > 0) {
        // Locked: only a frame the transition put on the surface is drawn.
        if (FFrame && !FFrame->IsEmpty()) {
            BitmapToRgb32(*FFrame, FFrameImage);
            FFrameImage.setDevicePixelRatio(devicePixelRatioF());
            painter.drawImage(QPointF(0, 0), FFrameImage);
        }
        // With no frame nothing is drawn at all, and Qt does not clear the area first because of
        // WA_OpaquePaintEvent.
        return;
    }
    EnsureDisplay();
    if (FDisplayImage.isNull())
        return;
    const QRect area = event->rect();
    const double ratio = FDisplayImage.devicePixelRatio();
    // The event's area is in logical units, the image in device pixels. At ratio 1.5 an x of 3
    // becomes 4 and a width of 5 becomes 8.
    const QRect source(static_cast<int>(std::floor(area.x() * ratio)),
                       static_cast<int>(std::floor(area.y() * ratio)),
                       static_cast<int>(std::ceil(area.width() * ratio)),
                       static_cast<int>(std::ceil(area.height() * ratio)));
    painter.drawImage(area, FDisplayImage, source);
}

void TPictureView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A running transition ends before the view refits to its new size. The
    // resize a hidden view receives when it is first shown is no change when
    // the view already had the size its transition was captured at.
    if (!FEngine || FEngine->FrameWidth() != ClientWidth() ||
        FEngine->FrameHeight() != ClientHeight())
        ViewResized(FEngine);
    Q_EMIT ClientSizeChanged();
    // This also drops a placement made by ZoomToRect.
    UpdateLayout(false);
}

void TPictureView::CaptureTransitionStart()
{
    ::CaptureTransitionStart(*this, FEngine);
}

void TPictureView::ReserveTransitionMemory()
{
    const QSize client = ClientDeviceSize();
    if (client.isEmpty())
        return;
    if (!FEngine)
        FEngine = std::make_unique<TTransitionEngine>(*this);
    FEngine->ReserveImages(client.width(), client.height());
    if (FFrameImage.size() != client || FFrameImage.format() != QImage::Format_RGB32) {
        FFrameImage = QImage(client, QImage::Format_RGB32);
        // Writing the pixels makes the system hand out the memory now; allocating alone could
        // leave that to the first frame.
        FFrameImage.fill(Qt::black);
    }
}

void TPictureView::ReleaseTransitionMemory()
{
    if (FEngine)
        FEngine->ReleaseImages();
    FFrameImage = QImage();
}

void TPictureView::StartTransition(TTransitionType effect, int duration)
{
    ::StartTransition(*this, FEngine, effect, duration);
}

void TPictureView::RenderDisplay(TBitmap24 &bitmap)
{
    // Without a picture the display is the background alone: no display of
    // the view's size is drawn for it (a show's first capture).
    if (FPicture.IsEmpty()) {
        bitmap.Fill(FBackground);
        return;
    }
    // The paint lock does not matter here, so the new display can be fetched while painting is
    // locked.
    EnsureDisplay();
    if (bitmap.IsEmpty())
        return;
    // Only the common area is copied below. A display of 100 x 50 going into a bitmap of 120 x 40
    // fills 100 x 40, and the 20 columns at the right keep the background.
    if (bitmap.Width() != FDisplay.Width() || bitmap.Height() != FDisplay.Height())
        bitmap.Fill(FBackground);
    const int w = std::min(bitmap.Width(), FDisplay.Width());
    const int h = std::min(bitmap.Height(), FDisplay.Height());
    for (int y = 0; y < h; ++y)
        std::memcpy(bitmap.Row(y), FDisplay.Row(y), 3 * static_cast<std::size_t>(w));
}

void TPictureView::LockPainting()
{
    ++FPaintLock;
}

void TPictureView::UnlockPainting()
{
    // Locks nest, and an unlock without a lock is ignored, so the count never goes below zero. The
    // last unlock drops the frame pointer before it asks for a normal repaint.
    if (FPaintLock == 0)
        return;
    if (--FPaintLock == 0) {
        FFrame = nullptr;
        Refresh();
    }
}

void TPictureView::UnlockPaintingQuiet()
{
    if (FPaintLock == 0)
        return;
    // Unlike UnlockPainting this requests no repaint, so the last frame stays on the screen until
    // something else causes one.
    if (--FPaintLock == 0)
        FFrame = nullptr;
}

void TPictureView::PresentFrame(const TBitmap24 &frame)
{
    // Only the address is kept and the paint comes later, so the caller's bitmap must stay alive
    // until another frame replaces it or the last lock is released.
    FFrame = &frame;
    update();
}

void TPictureView::Refresh()
{
    // A refresh with nothing changed (the end of every transition) keeps the
    // display: the same picture in the same place draws the same pixels.
    const bool valid = FDisplayValid;
    const QRect rect = FPictureRect;
    const double zoom = FZoom;
    const QSize layoutSize = FLayoutSize;
    // Clears FDisplayValid whatever it finds, so the earlier flag and layout are compared
    // afterwards. During a camera move the placement may have moved on, and then the display is
    // drawn again.
    ComputeLayout(true);
    if (valid && FPictureRect == rect && FZoom == zoom && FLayoutSize == layoutSize)
        FDisplayValid = true;
    update();
}

const TBitmap24 *TPictureView::CurrentPicture() const
{
    return FPicture.IsEmpty() ? nullptr : &FPicture;
}

void TPictureView::ZoomToRect(const TPictureRect &rect)
{
    // The matching UnlockPainting does the refresh once the new placement is complete. Inside an
    // outer lock the refresh waits for that one to end.
    LockPainting();
    // Right and Bottom lie just outside the rectangle: Left 10 and Right 30 give a width of 20.
    const QRect pictureRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
    double zoom = FZoom;
    const QRect placed = PictureRectForZoomRect(FFullSize, pictureRect, ClientDeviceSize(), &zoom);
    if (!placed.isEmpty()) {
        FZoom = zoom;
        FPictureRect = placed;
        FZoomedToRect = true;
        // Must be the size used for the placement. The refresh calls ComputeLayout(true), which
        // would go back to the fit rule if the sizes differed.
        FLayoutSize = ClientDeviceSize();
        InvalidateDisplay();
    }
    UnlockPainting();
}

void TPictureView::DrawCaption()
{
    const QSize client(FDisplay.Width(), FDisplay.Height());
    if (FCaption.isEmpty() || FPicture.IsEmpty()) {
        FCaptionImage = QImage();
        FDisplayHasCaption = false;
        return;
    }
    // The overlay is reused while the width stays the same; the setters for text, font and margin
    // discard it. It has to exist before CaptionTop is called, which measures from its height.
    if (FCaptionImage.isNull() || FCaptionImage.width() != client.width())
        FCaptionImage = MakeCaptionOverlay(FCaption, FCaptionFont, client, FCaptionMargin);
    BlendOverlay(FCaptionImage, CaptionTop(), FDisplay);
    FDisplayHasCaption = !FCaptionImage.isNull();
}

void TPictureView::SetCaption(const QString &text)
{
    if (text == FCaption)
        return;
    FCaption = text;
    FCaptionImage = QImage();
    // A display without a caption (one drawn ahead, the usual case at a
    // change) takes the caption over its pixels; one with another caption
    // is drawn anew.
    if (FDisplayValid && !FDisplayHasCaption && FPaintLock == 0 && !FDisplayImage.isNull()) {
        DrawCaption();
        // Only the rows under the overlay have changed, so only those are copied to the surface
        // image.
        if (FDisplayHasCaption)
            CopyRowsToRgb32(FDisplay, CaptionTop(), FCaptionImage.height(), FDisplayImage);
    } else {
        InvalidateDisplay();
    }
    update();
}

void TPictureView::SetCaptionFont(const QFont &font)
{
    FCaptionFont = font;
    FCaptionImage = QImage();
    InvalidateDisplay();
    update();
}

void TPictureView::SetCaptionMargin(int pixels)
{
    if (pixels == FCaptionMargin)
        return;
    FCaptionMargin = pixels;
    FCaptionImage = QImage();
    // Without a caption the margin changes no pixel, so the display is kept.
    if (!FCaption.isEmpty()) {
        InvalidateDisplay();
        update();
    }
}

int TPictureView::CaptionTop() const
{
    // Before a display has been drawn the client height stands in. With a display 1080 high and an
    // overlay of 120 the result is 960.
    const int height = FDisplay.IsEmpty() ? ClientDeviceSize().height() : FDisplay.Height();
    return FCaptionImage.isNull() ? height : height - FCaptionImage.height();
}

void TPictureView::SetCameraMove(bool on)
{
    if (on == FCameraOn)
        return;
    FCameraOn = on;
    FCameraCanvas.Reset();
    // The choice and start time must be set before UpdateLayout, which plans the path from them.
    NewCameraMove();
    UpdateCameraTimer();
    UpdateLayout(false);
}

void TPictureView::SetCameraMoveDuration(int milliseconds)
{
    // A negative duration becomes 0, which CameraProgress reports as a finished move.
    FCameraDuration = std::max(0, milliseconds);
}

void TPictureView::SetCameraClock(std::function<std::uint32_t()> clock)
{
    FCameraClock = std::move(clock);
    // The start is read again because times from two different clocks cannot be subtracted.
    FCameraStart = FCameraClock ? FCameraClock() : GetTickCount();
}

void TPictureView::SetCameraChooser(std::function<TCameraChoice()> chooser)
{
    FCameraChooser = std::move(chooser);
}

void TPictureView::NewCameraMove()
{
    FCameraStart = FCameraClock ? FCameraClock() : GetTickCount();
    if (!FCameraOn || !HoldsPicture())
        return;
    if (FCameraChooser) {
        FCameraChoice = FCameraChooser();
        return;
    }
    QRandomGenerator &random = *QRandomGenerator::global();
    FCameraChoice.Forward = random.bounded(2) == 0;
    FCameraChoice.ZoomIn = random.bounded(2) == 0;
    // The random value runs from 0 to just under 1, so the point lies in the middle third, from
    // 1/3 to just under 2/3; a value of 0.5 gives 0.5.
    FCameraChoice.PointX = (1.0 + random.generateDouble()) / 3.0;
    FCameraChoice.PointY = (1.0 + random.generateDouble()) / 3.0;
}

bool TPictureView::CameraActive() const
{
    return FCameraOn && HoldsPicture() && !FFullSize.isEmpty() && !FZoomedToRect;
}

double TPictureView::CameraProgress() const
{
    // Also keeps the division below from dividing by zero.
    if (FCameraDuration <= 0)
        return 1.0;
    const std::uint32_t now = FCameraClock ? FCameraClock() : GetTickCount();
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x00000100 it
    // is 512 ms, about 0.017 of 30000. The result is not limited here and passes 1 once the
    // duration is over.
    return double(now - FCameraStart) / FCameraDuration;
}

void TPictureView::UpdateCameraTimer()
{
    if (!FCameraOn) {
        FCameraTimer.stop();
        return;
    }
    const double rate = screen() ? screen()->refreshRate() : 60.0;
    // A rate of 60 Hz gives 16 ms. The limits keep a 20 Hz screen at 40 ms instead of 50, and the
    // lower bound on the rate avoids a division by zero.
    FCameraTimer.start(std::clamp(static_cast<int>(1000.0 / std::max(rate, 1.0)), 4, 40));
}

void TPictureView::CameraTick()
{
    if (!CameraActive() || FCameraPath.Start.isEmpty())
        return;
    // A transition on the view shows the move's first placement; the move
    // begins when it has ended.
    if (FPaintLock > 0) {
        // Moving the start along at each tick holds the progress near 0, so the move counts from
        // the last tick before the unlock.
        FCameraStart = FCameraClock ? FCameraClock() : GetTickCount();
        return;
    }
    const QRect placement = CameraPlacementAt(FCameraPath, CameraProgress());
    // Slow moves often land on the same whole pixels, and then nothing is drawn. A changed client
    // size still goes on, so that the paint can refit.
    if (placement == FPictureRect && FLayoutSize == ClientDeviceSize())
        return;
    FPictureRect = placement;
    FZoom = 100.0 * placement.width() / FFullSize.width();
    InvalidateDisplay();
    update();
}
