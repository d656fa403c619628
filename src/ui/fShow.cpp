#include "ui/fShow.h"

#include "ui/Fonts.h"

#include "desktop/MediaRemote.h"
#include "desktop/ScreenAwake.h"
#include "desktop/WaylandIdleInhibit.h"
#include "desktop/X11ScreenSaver.h"
#include "model/PictureFormats.h"
#include "model/ResumeMarks.h"
#include "model/pqDiashow.h"
#include "picture/geometry/Rotate.h"
#include "picture/read/PictureFacts.h"
#include "sys/Messages.h"
#include "sys/PQProg.h"
#include "sys/Paths.h"
#include "sys/StepTimes.h"
#include "sys/TickClock.h"
#include "sys/sound/ShowMusic.h"
#include "transition/RandomInt.h"
#include "transition/TransitionEngine.h"
#include "ui/KeyPreview.h"
#include "ui/PointerHider.h"
#include "ui/ShowClips.h"
#include "ui/ShowTimer.h"
#include "ui/WaitCursor.h"
#include "view/AnimationPlayer.h"
#include "view/PictureLoad.h"
#include "view/PicturePrefetch.h"
#include "view/PictureProcessor.h"
#include "view/PictureView.h"
#include "view/ThumbnailStrip.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QRandomGenerator>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

int CurrentIndex = 0;

namespace {
constexpr int TransitionDuration = 1500;

QLabel *OverlayLabel(QWidget *parent, const QString &name, int pixels, const QColor &colour)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(ArialFont(pixels, true));
    // File names are shown as they are: "<u>", "&amp;" or two blanks in a
    // name must not turn into markup.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // Clicks go through to the picture view, whose buttons navigate.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
} // namespace

TfrmShow::TfrmShow(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmShow"));
    setWindowTitle(QStringLiteral("Vuridev"));
    resize(730, 446);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    imTN = new TThumbnailStrip(this);
    imTN->setObjectName(QStringLiteral("imTN"));
    imTN->setFixedWidth(130);
    imTN->hide();
    layout->addWidget(imTN);
    connect(imTN, &TThumbnailStrip::ImageSelect, this, &TfrmShow::imTNImageSelect);
    imTN->installEventFilter(this);

    PictureView = new TPictureView(this);
    PictureView->setObjectName(QStringLiteral("PictureView"));
    PictureView->SetBackground(0x000000);
    PictureView->SetAutoShrink(true);
    PictureView->SetAutoStretch(false);
    PictureView->SetCenter(true);
    layout->addWidget(PictureView, 1);
    PictureView->installEventFilter(this);
    PictureView->SetCaptionFont(ArialFont(36, true));

    lbBildinfo = OverlayLabel(PictureView, QStringLiteral("lbBildinfo"), 13, Qt::yellow);
    lbBildinfo->hide();
    lbMessage = OverlayLabel(PictureView, QStringLiteral("lbMessage"), 16, Qt::red);
    lbMessage->move(24, 14);
    lbMessage->hide();

    Timer = new TShowTimer(this);
    connect(Timer, &TShowTimer::Timeout, this, &TfrmShow::TimerTimer);
    TimerMessage = new TShowTimer(this);
    TimerMessage->SetInterval(1000);
    connect(TimerMessage, &TShowTimer::Timeout, this, &TfrmShow::TimerMessageTimer);

    // Zero time: it runs once the key events already waiting have been read.
    FRepeatTimer = new QTimer(this);
    FRepeatTimer->setSingleShot(true);
    FRepeatTimer->setInterval(0);
    connect(FRepeatTimer, &QTimer::timeout, this, &TfrmShow::RunRepeatedCommand);

    FMusic = std::make_unique<TShowMusic>();
    FAwake = new TScreenAwake(DesktopBus(), this);
    FAwake->SetFallback(SuspendX11ScreenSaver);
    FRemote = new TMediaRemote(DesktopBus(),
                               {[this] { Execute(TShowCommand::Next); },
                                [this] { Execute(TShowCommand::Previous); },
                                [this] { Execute(TShowCommand::ToggleAutoAdvance); },
                                [this] { Execute(TShowCommand::Close); }},
                               this);
    FPrefetch = new TPicturePrefetch(this);
    FLoad = new TPictureLoad(this);
    connect(FLoad, &TPictureLoad::Arrived, this, &TfrmShow::PictureArrived);
    FHoursTimer = new QTimer(this);
    FHoursTimer->setSingleShot(true);
    connect(FHoursTimer, &QTimer::timeout, this, &TfrmShow::CheckOpeningHours);
    FPointer = new TPointerHider(this);
    FAnimation = new TAnimationPlayer(this);
    connect(FAnimation, &TAnimationPlayer::FrameShown, this, [this](const TBitmap24 &frame) {
        TBitmap24 shown = frame;
        if (FAnimationTurn != 0)
            RotatePicture(shown, FAnimationTurn);
        PictureView->SetAnimationFrame(std::move(shown));
    });
    connect(FAnimation, &TAnimationPlayer::LoopPlayed, this, &TfrmShow::AnimationLoopPlayed);
    FClips = new TShowClips(this);
    connect(FClips, &TShowClips::Prepared, this, &TfrmShow::ClipPrepared);
    connect(FClips, &TShowClips::FrameShown, this, &TfrmShow::ClipFrameShown);
    connect(FClips, &TShowClips::Ended, this, &TfrmShow::ClipEnded);
    connect(FClips, &TShowClips::Failed, this, &TfrmShow::ClipFailed);
    FClipLimit = new QTimer(this);
    FClipLimit->setSingleShot(true);
    connect(FClipLimit, &QTimer::timeout, this, [this] {
        // The clip has stood as long as the settings let it.
        if (FMotion == TMotion::Clip && AutoAdvanceOn && !FOutsideHours)
            AdvanceAfterMotion();
    });
    FAnimationStart = new QTimer(this);
    FAnimationStart->setInterval(15);
    connect(FAnimationStart, &QTimer::timeout, this, &TfrmShow::StartAnimation);
    // A view of another size may decode its pictures at another size.
    connect(PictureView, &TPictureView::ClientSizeChanged, this, &TfrmShow::PrepareNeighbours);
    new TKeyPreview(this, [this](QKeyEvent *event) { FormKeyDown(event); });
}

TfrmShow::~TfrmShow() = default;

void TfrmShow::StartShow()
{
    CurrentIndex = 0;
    ThumbnailsOn = false;
    // A series' own settings hold for its show.
    UseSeriesSettings();
    PictureView->SetZoomFilter(PQDiashow->ZoomFilter == 1 ? rfFastLinear : rfNone);
    SoundOn = !PQDiashow->SoundFile.isEmpty();
    AutoAdvanceOn = PQDiashow->DisplaySeconds > 0;
    UseCameraMove();
    lbBildinfo->hide();
    if (!std::exchange(FStartPrepared, false)) {
        FPrefetch->Clear();
        MakeOrder();
    }
    FPrefetchOn = true;
    FClosed = false;

    // Cover the screen before the first picture is laid out, so it is fitted
    // to the screen and not to the design size.
    CoverScreen();
    MarkStep("laid out for the screen");

    ReadOpeningHours();
    FOutsideHours = !FHours.IsOpen(LocalNow());
    try {
        if (FOutsideHours) {
            // Closed: black until the opening.
            PictureView->SetPicture(TBitmap24());
        } else {
            ShowFirstPicture();
            UpdateAutoAdvance();
            MarkStep("announcement");
            UpdateSound();
            MarkStep("music started");
        }
        UpdateThumbnailStrip();
        MarkStep("thumbnail strip");
    } catch (...) {
        // The window is not shown; nothing of this start goes on behind it.
        FPrefetchOn = false;
        FormClose();
        ResetToIdle();
        throw;
    }
    setWindowModality(Qt::ApplicationModal);
    FShowing = true;
    CheckOpeningHours();
    FRemote->Start();
    MarkStep("remote control offered");
    showFullScreen();
    // The show takes the keys at once, not only after the first click.
    activateWindow();
    FPointer->Start();
    UpdateDesktop();
    MarkStep("window shown full screen");
}

void TfrmShow::UseCameraMove()
{
    // Before any picture is decoded: the move decodes larger.
    PictureView->SetCameraMove(PQDiashow->CameraMove);
    PictureView->SetCameraMoveDuration(CameraMoveDuration(
        PQDiashow->DisplaySeconds > 0, PQDiashow->DisplaySeconds, TransitionDuration));
}

void TfrmShow::UseSeriesSettings()
{
    if (!FBaseSettings)
        FBaseSettings = ShowSettingsOf(*PQDiashow);
    SetShowSettings(*PQDiashow, SeriesShowSettings(PQDiashow->SeriesFolder, *FBaseSettings));
}

void TfrmShow::UseBaseSettings()
{
    if (FBaseSettings)
        SetShowSettings(*PQDiashow, *std::exchange(FBaseSettings, std::nullopt));
}

void TfrmShow::ShowFirstPicture()
{
    // A series taken up where it was left shows that picture first.
    if (FOrder.Current() >= 0) {
        CurrentIndex = FOrder.Current() + 1;
        DisplayCurrent();
    } else {
        NextPicture();
    }
}

void TfrmShow::ReadOpeningHours()
{
    FHours = TOpeningHours();
    const QString text = PQDiashow->OpeningHours;
    if (const std::optional<TOpeningHours> hours = TOpeningHours::Parse(text)) {
        FHours = *hours;
        return;
    }
    // Said once a run for each text: an unattended show would otherwise
    // stop at the same message on every start.
    static QStringList reported;
    if (!reported.contains(text)) {
        reported << text;
        ShowMessage(QStringLiteral("Die Anzeigezeiten „%1“ sind nicht lesbar; die Diaschau läuft "
                                   "ohne sie.")
                        .arg(text));
    }
}

void TfrmShow::CheckOpeningHours()
{
    FHoursTimer->stop();
    if (!FShowing || FHours.Always())
        return;
    const QDateTime now = LocalNow();
    const bool open = FHours.IsOpen(now);
    if (open == FOutsideHours) {
        FOutsideHours = !open;
        if (FOutsideHours) {
            Timer->SetEnabled(false);
            if (SoundOn) {
                try {
                    FMusic->SoundOn = false;
                    FMusic->UpdateSound();
                } catch (...) {
                    // Music that cannot be stopped plays on.
                }
            }
            imTN->hide();
            lbBildinfo->hide();
            FAnimation->Stop();
            FAnimationStart->stop();
            StopMotion();
            FClips->Clear();
            PictureView->SetPicture(TBitmap24());
        } else if (CurrentIndex < 1) {
            // Closed since the start: the show's first picture now.
            ShowFirstPicture();
            UpdateAutoAdvance();
            UpdateSound();
        } else {
            DisplayCurrent();
            UpdateAutoAdvance();
            UpdateSound();
            if (ThumbnailsOn)
                UpdateThumbnailStrip();
        }
        UpdateDesktop();
    }
    // Looked at again at the next change, and at least hourly, so that a
    // clock set forward or back is followed.
    const QDateTime next = FHours.NextChange(now);
    const qint64 wait = next.isValid() ? now.msecsTo(next) : 3600000;
    FHoursTimer->start(static_cast<int>(std::clamp<qint64>(wait, 1000, 3600000)));
}

void TfrmShow::RunShow()
{
    StartShow();
    QEventLoop loop;
    connect(this, &TfrmShow::Closed, &loop, &QEventLoop::quit);
    if (!FClosed)
        loop.exec();
}

void TfrmShow::PrepareStart()
{
    if (FShowing)
        return;
    CoverScreen();
    PictureView->SetZoomFilter(PQDiashow->ZoomFilter == 1 ? rfFastLinear : rfNone);
    const int count = static_cast<int>(PQDiashow->Pictures.size());
    FStartPrepared = count > 0;
    if (count == 0) {
        FPrefetch->Clear();
        FMusic->Prepare(QString());
        return;
    }
    UseSeriesSettings();
    UseCameraMove();
    MakeOrder();
    // The picture after the first as well: the first change after the start
    // is then prepared like every later one.
    TShowOrder ahead = FOrder;
    const int first = ahead.Current() >= 0 ? ahead.Current() : ahead.Next();
    const int second = ahead.Next();
    FPrefetch->Prepare({PicturePath(first + 1), PicturePath(second + 1)},
                       PictureView->DecodeTarget());
    FMusic->Prepare(PQDiashow->SoundFile);
    UseBaseSettings();
    // The memory the first transition needs besides the picture is made
    // now as well, once.
    PictureView->ReserveTransitionMemory();
}

void TfrmShow::CoverScreen()
{
    if (QScreen *screen = ShowScreen())
        setGeometry(screen->geometry());
    layout()->activate();
}

QScreen *TfrmShow::ShowScreen() const
{
    // The screen the settings or the command line name; one that is missing
    // gives the primary screen.
    if (!PQDiashow->Screen.trimmed().isEmpty()) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        QStringList names;
        for (const QScreen *screen : screens)
            names << screen->name();
        const int chosen = ChooseScreen(names, PQDiashow->Screen);
        return chosen >= 0 ? screens.at(chosen) : QGuiApplication::primaryScreen();
    }
    // Else the main window's screen.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : QApplication::activeWindow())
        return owner->screen();
    return nullptr;
}

QString TfrmShow::PicturePath(int index) const
{
    return AddBackslash(PQDiashow->SeriesFolder) + PQDiashow->Pictures.at(index - 1);
}

namespace {

// When a picture was taken, for the date order: the date its data gives
// (compared in UTC where it has an offset, else as local time), else the
// file's own time.
std::optional<qint64> DateTaken(const QString &path)
{
    if (const std::optional<QDateTime> taken = ReadPictureFacts(path).Taken)
        return taken->toMSecsSinceEpoch();
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid())
        return std::nullopt;
    return modified.toMSecsSinceEpoch();
}

} // namespace

void TfrmShow::MakeOrder()
{
    const int count = static_cast<int>(PQDiashow->Pictures.size());
    switch (PQDiashow->Order) {
    case TOrderKind::Shuffle:
        // Not the program's replayable sequence: every start deals anew.
        FOrder = TShowOrder(count, [](int bound) {
            return static_cast<int>(QRandomGenerator::global()->bounded(bound));
        });
        break;
    case TOrderKind::Date:
        FOrder = TShowOrder(
            DateOrder(count, [this](int index) { return DateTaken(PicturePath(index + 1)); }));
        break;
    case TOrderKind::Name: {
        std::vector<int> round(static_cast<std::size_t>(count));
        std::iota(round.begin(), round.end(), 0);
        FOrder = TShowOrder(std::move(round));
        break;
    }
    }
    FPlaceKept = false;
    if (PQDiashow->Resume && PQProg)
        TResumeMarks(PQProg->RegistryKey)
            .Restore(PQDiashow->SeriesFolder, PQDiashow->Pictures, FOrder);
}

void TfrmShow::KeepPlace(bool now)
{
    if (!PQDiashow->Resume || !PQProg || FOrder.Current() < 0)
        return;
    // At most every 30 seconds while the show runs: a power cut loses no
    // more, and a memory card is not worn by a write per picture.
    constexpr std::uint32_t KeepInterval = 30000;
    if (!now && FPlaceKept && GetTickCount() - FPlaceKeptAt < KeepInterval)
        return;
    TResumeMarks(PQProg->RegistryKey)
        .Write(PQDiashow->SeriesFolder, FOrder, PQDiashow->Pictures.at(FOrder.Current()));
    FPlaceKept = true;
    FPlaceKeptAt = GetTickCount();
}

void TfrmShow::NextPicture()
{
    const int count = static_cast<int>(PQDiashow->Pictures.size());
    CurrentIndex = FOrder.Count() == count ? FOrder.Next() + 1 : NextIndex(CurrentIndex, count);
    DisplayCurrent();
}

void TfrmShow::PreviousPicture()
{
    const int count = static_cast<int>(PQDiashow->Pictures.size());
    CurrentIndex =
        FOrder.Count() == count ? FOrder.Previous() + 1 : PreviousIndex(CurrentIndex, count);
    DisplayCurrent();
}

void TfrmShow::DisplayCurrent()
{
    TWaitCursor wait;
    const int count = static_cast<int>(PQDiashow->Pictures.size());
    if (CurrentIndex < 1 || CurrentIndex > count)
        return;
    const QString path = PicturePath(CurrentIndex);
    PictureView->CaptureTransitionStart();
    ShowItem(path);
    MarkStep("picture loaded");
    const TTransitionType effect = ChooseEffect(PQDiashow->TransitionIndex, RandomInt);
    PictureView->StartTransition(effect, TransitionDuration);
    lbBildinfo->setText(ItemInfoLine());
    PlaceInfoLine();
    imTN->SelectFromProgram(CurrentIndex - 1);
    PrepareNeighbours();
    UpdateDesktop();
    KeepPlace(false);
    MarkStep("picture change done");
}

void TfrmShow::ShowItem(const QString &path)
{
    if (IsClipFile(path))
        ShowClip(path);
    else
        LoadPicture(path);
}

QString TfrmShow::ItemInfoLine() const
{
    const int count = static_cast<int>(PQDiashow->Pictures.size());
    if (CurrentIndex < 1 || CurrentIndex > count)
        return QString();
    const QString &name = PQDiashow->Pictures.at(CurrentIndex - 1);
    if (!IsClipFile(name))
        return InfoLineText(CurrentIndex, count, name);
    const TClipPlayer *clip = FMotion == TMotion::Clip ? FClips->Current() : nullptr;
    const bool known = clip && clip->State() != TClipPlayer::TState::Opening &&
                       clip->State() != TClipPlayer::TState::Failed;
    return ClipInfoLineText(CurrentIndex, count, name, known ? clip->Duration() : -1);
}

TClipPlayer::TOptions TfrmShow::ClipOptions(TMotion kind) const
{
    TClipPlayer::TOptions options;
    // A Live Photo's motion is silent, as the phone plays it.
    options.Sound = kind == TMotion::Clip && PQDiashow->ClipSound;
    // No frame larger than the view's pixels crosses to this thread: a 4K
    // clip on a smaller screen is scaled on GStreamer's threads.
    const qreal ratio = PictureView->devicePixelRatioF();
    options.MaxSize = QSize(int(std::lround(PictureView->width() * ratio)),
                            int(std::lround(PictureView->height() * ratio)));
    return options;
}

void TfrmShow::ShowClip(const QString &path)
{
    FLoad->Cancel();
    StopMotion();
    FAnimation->Stop();
    FAnimationFile.clear();
    FAnimationStart->stop();
    FAnimationTurn = 0;
    FAdvanceWaits = false;
    // A clip moves by itself: no camera move over it.
    PictureView->SetCameraMove(false);
    FMotion = TMotion::Clip;
    TClipPlayer &clip = FClips->Take(path, ClipOptions(TMotion::Clip));
    if (clip.State() == TClipPlayer::TState::Prepared) {
        // Prepared ahead: the change runs to its first frame, and it plays
        // when the change is over.
        PictureView->SetPicture(clip.Frame());
        PictureView->SetCaption(CaptionText(clip.Facts(), PQDiashow->Caption));
        FAnimationStart->start();
    } else {
        // Still opening: the background until its first frame comes
        // (ClipPrepared), as for a picture whose load is late.
        PictureView->SetPicture(TBitmap24());
        PictureView->SetCaption(QString());
    }
}

void TfrmShow::StartLiveMotion(const QString &path)
{
    if (!PQDiashow->LivePhotos || !PictureView->HoldsPicture())
        return;
    const QString motion = PQDiashow->MotionOf(QFileInfo(path).fileName());
    TClipPlayer::TOptions options = ClipOptions(TMotion::Live);
    if (motion.isEmpty()) {
        if (!PictureView->Facts().MotionPhoto)
            return;
        options.MotionPhoto = true;
    }
    FMotion = TMotion::Live;
    FLiveStill = PictureView->Picture();
    FClips->Take(motion.isEmpty() ? path : AddBackslash(PQDiashow->SeriesFolder) + motion, options);
    FAnimationStart->start();
}

void TfrmShow::ClipPrepared()
{
    TClipPlayer *clip = FClips->Current();
    if (!clip || !FShowing)
        return;
    if (FMotion == TMotion::Clip && !PictureView->HoldsPicture()) {
        // A clip that was not prepared ahead comes in now, with its change.
        PictureView->CaptureTransitionStart();
        TBitmap24 frame = clip->Frame();
        if (FAnimationTurn != 0)
            RotatePicture(frame, FAnimationTurn);
        PictureView->SetPicture(std::move(frame));
        PictureView->SetCaption(CaptionText(clip->Facts(), PQDiashow->Caption));
        PictureView->StartTransition(ChooseEffect(PQDiashow->TransitionIndex, RandomInt),
                                     TransitionDuration);
    }
    lbBildinfo->setText(ItemInfoLine());
    PlaceInfoLine();
    FAnimationStart->start();
}

void TfrmShow::ClipFrameShown()
{
    TClipPlayer *clip = FClips->Current();
    if (!clip || FMotion == TMotion::None)
        return;
    TBitmap24 shown = clip->TakeFrame();
    if (FAnimationTurn != 0)
        RotatePicture(shown, FAnimationTurn);
    PictureView->SetAnimationFrame(std::move(shown));
}

void TfrmShow::ClipEnded()
{
    if (FMotion == TMotion::Live) {
        // The motion ends on its still.
        TBitmap24 still = std::move(FLiveStill);
        if (FAnimationTurn != 0)
            RotatePicture(still, FAnimationTurn);
        StopMotion();
        PictureView->SetAnimationFrame(std::move(still));
        PictureView->SetCameraMove(PQDiashow->CameraMove);
        // The picture's time ran out while the motion played: on now.
        if (std::exchange(FAdvanceWaits, false) && AutoAdvanceOn && !FOutsideHours)
            AdvanceAfterMotion();
        return;
    }
    if (FMotion != TMotion::Clip)
        return;
    // Its last frame stays; the show goes on when it moves on by itself.
    FClipLimit->stop();
    LowerMusic(false);
    if (AutoAdvanceOn && !FOutsideHours)
        AdvanceAfterMotion();
}

void TfrmShow::ClipFailed()
{
    const TClipPlayer *clip = FClips->Current();
    // A clip cut short that played its first part has played it.
    if (clip && clip->FramesShown() > 1) {
        ClipEnded();
        return;
    }
    if (FMotion == TMotion::Live) {
        // Only the still shows, as it does.
        StopMotion();
        if (std::exchange(FAdvanceWaits, false) && AutoAdvanceOn && !FOutsideHours)
            AdvanceAfterMotion();
        return;
    }
    if (FMotion != TMotion::Clip)
        return;
    // A clip that cannot be played counts as an unreadable picture: the
    // background for the picture's time.
    StopMotion();
    PictureView->SetPicture(TBitmap24());
    PictureView->SetCaption(QString());
    lbBildinfo->setText(ItemInfoLine());
    if (AutoAdvanceOn) {
        Timer->SetEnabled(false);
        Timer->SetEnabled(true);
    }
}

void TfrmShow::StopMotion()
{
    if (FMotion == TMotion::None)
        return;
    FMotion = TMotion::None;
    FClips->Leave();
    FClipLimit->stop();
    FClipLimitLeft = -1;
    FLiveStill = TBitmap24();
    LowerMusic(false);
}

void TfrmShow::LowerMusic(bool lower)
{
    if (lower == FMusicLowered)
        return;
    FMusicLowered = lower;
    FMusic->SetLevel(lower ? 0.2 : 1.0);
}

void TfrmShow::AdvanceAfterMotion()
{
    NextPicture();
    Timer->SetEnabled(false);
    Timer->SetEnabled(true);
}

void TfrmShow::ToggleClipPause()
{
    TClipPlayer *clip = FClips->Current();
    if (!clip || FMotion == TMotion::None)
        return;
    if (clip->State() == TClipPlayer::TState::Playing) {
        clip->Pause();
        if (FClipLimit->isActive()) {
            FClipLimitLeft = FClipLimit->remainingTime();
            FClipLimit->stop();
        }
        LowerMusic(false);
    } else if (clip->State() == TClipPlayer::TState::Paused) {
        clip->Play();
        if (FClipLimitLeft >= 0)
            FClipLimit->start(std::exchange(FClipLimitLeft, -1));
        LowerMusic(FMotion == TMotion::Clip && clip->Sounds());
    }
}

void TfrmShow::PrepareNextClip(int index)
{
    const int count = static_cast<int>(PQDiashow->Pictures.size());
    if (index < 1 || index > count) {
        FClips->Prepare(QString(), {});
        return;
    }
    const QString &name = PQDiashow->Pictures.at(index - 1);
    if (IsClipFile(name)) {
        FClips->Prepare(PicturePath(index), ClipOptions(TMotion::Clip));
        return;
    }
    const QString motion = PQDiashow->LivePhotos ? PQDiashow->MotionOf(name) : QString();
    FClips->Prepare(motion.isEmpty() ? QString() : AddBackslash(PQDiashow->SeriesFolder) + motion,
                    ClipOptions(TMotion::Live));
}

void TfrmShow::LoadPicture(const QString &path)
{
    TDecodedPicture prepared;
    TPreparedDisplay display;
    const TDecodeTarget target = PictureView->DecodeTarget();
    // A decode of this very file under way ends sooner than one begun now,
    // unless it is stuck in a share; both together wait no longer than one.
    QElapsedTimer waited;
    waited.start();
    FPrefetch->FinishDecode(path, target, TPictureLoad::WaitLimit);
    if (FPrefetch->Take(path, target, prepared, &display)) {
        FLoad->Cancel();
        PictureView->SetPreparedPicture(std::move(prepared), std::move(display));
    } else if (FLoad->Load(path, target, prepared, TPictureLoad::WaitLimit - waited.elapsed()) ==
               TPictureLoad::TOutcome::Loaded) {
        PictureView->SetPreparedPicture(std::move(prepared), {});
    } else {
        // Unreadable, or not yet: no stale picture stays behind.
        PictureView->SetPicture(TBitmap24());
    }
    PictureTaken(path);
}

void TfrmShow::PictureTaken(const QString &path)
{
    PictureView->SetCaption(CaptionText(PictureView->Facts(), PQDiashow->Caption));
    StopMotion();
    PictureView->SetCameraMove(PQDiashow->CameraMove);
    // The kinds of file that may be animated play once the change is over.
    FAnimation->Stop();
    FAnimationTurn = 0;
    FAdvanceWaits = false;
    FAnimationFile.clear();
    FAnimationStart->stop();
    const QString extension = QFileInfo(path).suffix().toLower();
    if (PictureView->HoldsPicture() &&
        (extension == QLatin1String("gif") || extension == QLatin1String("webp") ||
         extension == QLatin1String("png") || extension == QLatin1String("apng"))) {
        FAnimationFile = path;
        FAnimationStart->start();
    }
    StartLiveMotion(path);
}

void TfrmShow::StartAnimation()
{
    const TTransitionEngine *engine = PictureView->TransitionEngine();
    if (engine && engine->Running())
        return;
    FAnimationStart->stop();
    if (FMotion != TMotion::None) {
        // A clip or a motion plays once it is prepared (ClipPrepared comes
        // back here otherwise).
        TClipPlayer *clip = FClips->Current();
        if (!clip || clip->State() != TClipPlayer::TState::Prepared || !FShowing || FOutsideHours)
            return;
        if (FMotion == TMotion::Live)
            PictureView->SetCameraMove(false);
        clip->Play();
        if (FMotion == TMotion::Clip) {
            LowerMusic(clip->Sounds());
            if (PQDiashow->ClipSeconds > 0)
                FClipLimit->start(AutoAdvanceInterval(PQDiashow->ClipSeconds));
        }
        return;
    }
    if (!FAnimationFile.isEmpty() && FShowing)
        FAnimation->Play(std::exchange(FAnimationFile, QString()), PictureView->Background());
}

void TfrmShow::AnimationLoopPlayed()
{
    // The picture's time ran out while its first loop played: on now.
    if (std::exchange(FAdvanceWaits, false) && AutoAdvanceOn && !FOutsideHours) {
        NextPicture();
        Timer->SetEnabled(false);
        Timer->SetEnabled(true);
    }
}

void TfrmShow::PictureArrived(const QString &path)
{
    const int count = static_cast<int>(PQDiashow->Pictures.size());
    TDecodedPicture picture;
    if (!FShowing || CurrentIndex < 1 || CurrentIndex > count ||
        PicturePath(CurrentIndex) != path || !FLoad->TakeArrived(picture))
        return;
    PictureView->CaptureTransitionStart();
    PictureView->SetPreparedPicture(std::move(picture), {});
    PictureTaken(path);
    PictureView->StartTransition(ChooseEffect(PQDiashow->TransitionIndex, RandomInt),
                                 TransitionDuration);
}

void TfrmShow::PrepareNeighbours()
{
    const int count = static_cast<int>(PQDiashow->Pictures.size());
    if (!FPrefetchOn || CurrentIndex < 1 || CurrentIndex > count) {
        FPrefetch->Clear();
        FClips->Prepare(QString(), {});
        return;
    }
    // The next one first: it is the one the automatic advance shows.
    const bool ordered = FOrder.Count() == count;
    PrepareNextClip(ordered ? FOrder.PeekNext() + 1 : NextIndex(CurrentIndex, count));
    FPrefetch->Prepare(
        {PicturePath(ordered ? FOrder.PeekNext() + 1 : NextIndex(CurrentIndex, count)),
         PicturePath(ordered ? FOrder.PeekPrevious() + 1 : PreviousIndex(CurrentIndex, count))},
        PictureView->DecodeTarget());
}

void TfrmShow::PlaceInfoLine()
{
    lbBildinfo->adjustSize();
    lbBildinfo->move(16, PictureView->height() - 8 - lbBildinfo->height());
    // The caption stands above the information line while that shows.
    const int below = lbBildinfo->isVisible() ? 8 + lbBildinfo->height() : 0;
    PictureView->SetCaptionMargin(
        static_cast<int>(std::lround(below * PictureView->devicePixelRatioF())));
}

void TfrmShow::ShowMessageText(const QString &text)
{
    lbMessage->setText(text);
    lbMessage->adjustSize();
    lbMessage->show();
    TimerMessage->SetEnabled(true);
}

void TfrmShow::TimerMessageTimer()
{
    TimerMessage->SetEnabled(false);
    lbMessage->hide();
}

void TfrmShow::UpdateAutoAdvance()
{
    PictureView->SetCameraMoveDuration(
        CameraMoveDuration(AutoAdvanceOn, PQDiashow->DisplaySeconds, TransitionDuration));
    if (AutoAdvanceOn) {
        Timer->SetInterval(AutoAdvanceInterval(PQDiashow->DisplaySeconds));
        Timer->SetEnabled(true);
    } else {
        Timer->SetEnabled(false);
    }
    ShowMessageText(AutoAdvanceText(AutoAdvanceOn, PQDiashow->TransitionIndex));
    UpdateDesktop();
}

void TfrmShow::TimerTimer()
{
    // An animation whose first loop is longer than the picture's time plays
    // that loop to its end first.
    if (FAnimation->HoldsAdvance() || FMotion == TMotion::Live) {
        FAdvanceWaits = true;
        return;
    }
    // A clip stands for its own length: its end moves the show on. One that
    // has ended already (the advance was off then) goes now.
    if (FMotion == TMotion::Clip && FClips->Current()) {
        const TClipPlayer::TState state = FClips->Current()->State();
        if (state != TClipPlayer::TState::Ended && state != TClipPlayer::TState::Failed)
            return;
    }
    NextPicture();
}

void TfrmShow::UpdateThumbnailStrip()
{
    // The view takes its new width at once, so that a running transition is
    // cut short and the picture refitted before anything else happens.
    if (ThumbnailsOn) {
        imTN->show();
        layout()->activate();
        FillThumbnails();
    } else {
        imTN->hide();
        layout()->activate();
    }
}

void TfrmShow::FillThumbnails()
{
    try {
        imTN->Clear();
        imTN->LockPainting();
        const QColor buttonFace = QApplication::palette().color(QPalette::Button);
        for (const QString &name : PQDiashow->Pictures) {
            const QString path = AddBackslash(PQDiashow->SeriesFolder) + name;
            if (!IsPictureFile(path) && !IsClipFile(path))
                continue;
            const int position = imTN->AppendEntry();
            imTN->SetFileName(position, path);
            imTN->SetTopText(position, QString::number(position));
            imTN->SetBottomText(position, name);
            imTN->SetTextBackground(position, buttonFace);
        }
        imTN->UnlockPainting();
        imTN->SelectFromProgram(0);
    } catch (...) {
        // A strip that could not be filled completely keeps what it has.
        imTN->UnlockPainting();
    }
}

void TfrmShow::imTNImageSelect(int position)
{
    if (position < 0 || position >= PQDiashow->Pictures.size())
        return;
    CurrentIndex = position + 1;
    FOrder.Select(position);
    // The chosen picture shows at once: a transition still running would
    // otherwise end on the picture before it.
    if (TTransitionEngine *engine = PictureView->TransitionEngine())
        engine->Stop();
    ShowItem(imTN->FileName(position));
    PrepareNeighbours();
}

void TfrmShow::UpdateSound()
{
    FMusic->SoundFile = PQDiashow->SoundFile;
    FMusic->SoundOn = SoundOn;
    FMusic->UpdateSound();
}

void TfrmShow::Execute(TShowCommand command)
{
    // Outside the opening hours the show stands on black; only its end is
    // taken.
    if (FOutsideHours && command != TShowCommand::Close)
        return;
    switch (command) {
    case TShowCommand::None:
        break;
    case TShowCommand::Next:
        NextPicture();
        break;
    case TShowCommand::Previous:
        PreviousPicture();
        break;
    case TShowCommand::Close:
        close();
        break;
    case TShowCommand::ToggleInfo:
        lbBildinfo->setVisible(!lbBildinfo->isVisible());
        PlaceInfoLine();
        break;
    case TShowCommand::ToggleThumbnails:
        ThumbnailsOn = !ThumbnailsOn;
        UpdateThumbnailStrip();
        break;
    case TShowCommand::ToggleSound:
        SoundOn = !SoundOn;
        UpdateSound();
        break;
    case TShowCommand::ToggleAutoAdvance:
        AutoAdvanceOn = !AutoAdvanceOn;
        UpdateAutoAdvance();
        break;
    case TShowCommand::RotateClockwise:
        // The frames still to come of an animation turn with it.
        if (PictureView->Processor().Rotate(-90))
            FAnimationTurn = (FAnimationTurn + 270) % 360;
        break;
    case TShowCommand::RotateCounterClockwise:
        if (PictureView->Processor().Rotate(90))
            FAnimationTurn = (FAnimationTurn + 90) % 360;
        break;
    case TShowCommand::ColourDialog:
        AutoAdvanceOn = false;
        UpdateAutoAdvance();
        // An animation or a clip stands still while its colours are set.
        {
            FAnimation->Pause();
            TClipPlayer *clip = FClips->Current();
            const bool playing = clip && clip->State() == TClipPlayer::TState::Playing;
            if (playing)
                ToggleClipPause();
            PictureView->Processor().DoAdjustDialog();
            FAnimation->Resume();
            if (playing && FClips->Current() == clip)
                ToggleClipPause();
        }
        break;
    case TShowCommand::ToggleClipPause:
        ToggleClipPause();
        break;
    }
}

void TfrmShow::FormKeyDown(QKeyEvent *event)
{
    const TShowCommand command = CommandForKey(event->key(), event->text());
    // A held key repeats faster than a large picture loads, and the repeats
    // pile up while it loads. Taken one by one they would keep every later
    // key, Esc among them, waiting behind seconds of picture changes; so the
    // repeats that arrive together make one change, after they all have
    // been read.
    if (event->isAutoRepeat() &&
        (command == TShowCommand::Next || command == TShowCommand::Previous)) {
        FRepeatedCommand = command;
        if (!FRepeatTimer->isActive())
            FRepeatTimer->start();
        return;
    }
    if (command == TShowCommand::None)
        return;
    // Any other command comes after the repeats before it, except closing,
    // which does not wait for them.
    if (command == TShowCommand::Close)
        FRepeatedCommand = TShowCommand::None;
    else
        RunRepeatedCommand();
    Execute(command);
}

void TfrmShow::RunRepeatedCommand()
{
    FRepeatTimer->stop();
    const TShowCommand command = FRepeatedCommand;
    FRepeatedCommand = TShowCommand::None;
    if (!FClosed)
        Execute(command);
}

void TfrmShow::PictureViewMouseDown(QMouseEvent *event)
{
    Execute(CommandForMouse(event->button()));
}

bool TfrmShow::eventFilter(QObject *watched, QEvent *event)
{
    // The left and right arrows have changed the picture already; the strip,
    // when it has the focus, would move its selection on from the new
    // picture as well and so skip one.
    if (watched == imTN && event->type() == QEvent::KeyPress) {
        const TShowCommand command = CommandForKey(static_cast<QKeyEvent *>(event)->key(),
                                                   static_cast<QKeyEvent *>(event)->text());
        if (command == TShowCommand::Next || command == TShowCommand::Previous)
            return true;
    }
    if (watched == PictureView) {
        // The second press of a quick double click arrives as a double click;
        // it is a press like any other.
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick)
            PictureViewMouseDown(static_cast<QMouseEvent *>(event));
        else if (event->type() == QEvent::Resize)
            PlaceInfoLine();
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmShow::FormClose()
{
    FRepeatTimer->stop();
    FRepeatedCommand = TShowCommand::None;
    FShowing = false;
    FAwake->Release();
    FIdleInhibit.Release();
    FRemote->Stop();
    FPointer->Stop();
    FHoursTimer->stop();
    FPrefetchOn = false;
    FAnimation->Stop();
    FAnimationStart->stop();
    FAnimationFile.clear();
    FAdvanceWaits = false;
    StopMotion();
    FClips->Clear();
    try {
        KeepPlace(true);
    } catch (...) {
        // A place that cannot be kept leaves the next show at its start.
    }
    // The settings file's values again once the show is over.
    UseBaseSettings();
    // A show always closes: each of these steps runs even when the one before
    // it failed, and what a step throws ends no more than that step.
    try {
        FPrefetch->Clear();
        FLoad->Cancel();
    } catch (...) {
        // Pictures still held are given back with the window.
    }
    try {
        FMusic->Close();
    } catch (...) {
        // Music that cannot be closed ends with the program at the latest.
    }
    try {
        PictureView->Clear();
    } catch (...) {
        // The view's picture goes with the window.
    }
}

void TfrmShow::ResetToIdle()
{
    Timer->SetEnabled(false);
    TimerMessage->SetEnabled(false);
    lbMessage->hide();
    lbBildinfo->hide();
    if (TTransitionEngine *engine = PictureView->TransitionEngine())
        engine->Stop();
    ThumbnailsOn = false;
    imTN->hide();
    imTN->Clear();
    layout()->activate();
    // The cleared picture's memory goes as well; a view without a picture
    // shows its background just the same. So does the storage the
    // transitions keep between picture changes: three screen-sized frames
    // (75 MB on a 4K screen) are not held while the main window is open.
    PictureView->SetPicture(TBitmap24());
    PictureView->SetCaption(QString());
    PictureView->SetCameraMove(false);
    PictureView->ReleaseTransitionMemory();
}

void TfrmShow::UpdateDesktop()
{
    // The screen may blank while the show is minimised or hidden.
    // On Wayland the compositor's own inhibitor on the show's surface holds
    // as well: where no portal or screen-saver service answers, or where
    // one answers without holding anything, it is what keeps the screen on.
    if (FShowing && isVisible() && !isMinimized() && !FOutsideHours) {
        FAwake->Hold(QStringLiteral("Diaschau läuft"));
        if (!FIdleInhibit.Held())
            FIdleInhibit.Hold(windowHandle());
    } else {
        FAwake->Release();
        FIdleInhibit.Release();
    }
    const int count = static_cast<int>(PQDiashow->Pictures.size());
    TMediaRemoteState state;
    state.Playing = AutoAdvanceOn;
    state.Album = QDir(PQDiashow->SeriesFolder).dirName();
    if (CurrentIndex >= 1 && CurrentIndex <= count) {
        state.Number = CurrentIndex;
        state.Title = PQDiashow->Pictures.at(CurrentIndex - 1);
        state.File = PicturePath(CurrentIndex);
    }
    FRemote->SetState(state);
}

void TfrmShow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        UpdateDesktop();
}

void TfrmShow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    UpdateDesktop();
}

void TfrmShow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    UpdateDesktop();
}

void TfrmShow::closeEvent(QCloseEvent *event)
{
    if (!FClosed) {
        FormClose();
        FClosed = true;
        ResetToIdle();
        Q_EMIT Closed();
    }
    event->accept();
}
