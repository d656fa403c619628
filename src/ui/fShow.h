#pragma once

#include "desktop/WaylandIdleInhibit.h"
#include "media/ClipPlayer.h"
#include "model/OpeningHours.h"
#include "model/Settings.h"
#include "model/ShowOrder.h"
#include "ui/ShowRules.h"

#include <QWidget>
#include <memory>

class QLabel;
class QScreen;
class QTimer;
class TPictureView;
class TShowMusic;
class TShowTimer;
class TThumbnailStrip;
class TKeyPreview;
class TPictureLoad;
class TPicturePrefetch;
class TPointerHider;
class TScreenAwake;
class TMediaRemote;
class TAnimationPlayer;
class TShowClips;
class TClipPlayer;

// The number of the picture on display, 1-based; 0 before the first.
extern int CurrentIndex;

// The full-screen show: the pictures of the current series one at a time on
// black, each change animated, with automatic advance, key and mouse commands,
// an information line, short announcements, a thumbnail strip and background
// music. Reads the slideshow model, never writes it.
class TfrmShow : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmShow(QWidget *parent = nullptr);
    ~TfrmShow() override;

    // Sets up the show, displays its first picture (picture 1 in the name
    // order; by the settings the oldest, a shuffled one, or the one where the
    // series was left) and shows the window modally;
    // returns when the window has closed. An error before the window shows
    // (the music cannot be opened) leaves through an exception, with the
    // window at rest as after a show.
    void RunShow();
    // RunShow without the modal loop: the window is shown and the caller's
    // loop drives it.
    void StartShow();
    // Gets the next show of the model's series ready while the window rests,
    // so that Start finds it so: lays the window out for the screen it will
    // cover, has picture 1 and then picture 2 decoded on a worker for the
    // view (by the prefetcher's rules), and the music file opened ahead. A
    // series without pictures drops what was prepared. The next StartShow
    // takes what is ready and still stands for its file; a StartShow
    // without a preparation before it starts from nothing prepared. Does
    // nothing while a show runs.
    void PrepareStart();
    // True while the window is shown for a show (from StartShow to its close).
    bool Showing() const { return FShowing; }
    // Outside the opening hours of the settings the show stands on black,
    // its timer, music and hold on the screen let go; at the next opening it
    // goes on where it stood. Runs at each change of the hours and is called
    // by tests after they set the clock.
    void CheckOpeningHours();
    bool OutsideOpeningHours() const { return FOutsideHours; }

    void NextPicture();
    void PreviousPicture();
    void DisplayCurrent();
    void ShowMessageText(const QString &text);
    void UpdateAutoAdvance();
    void UpdateThumbnailStrip();
    void FillThumbnails();
    void UpdateSound();
    // Carries out a command of the key and mouse table.
    void Execute(TShowCommand command);

    // Decodes the next and the previous picture ahead while one is shown.
    TPicturePrefetch &Prefetch() { return *FPrefetch; }
    TPictureLoad &PictureLoad() { return *FLoad; }
    TPointerHider &Pointer() { return *FPointer; }
    // The background music.
    TShowMusic &Music() { return *FMusic; }
    // The clip on display and the next one, prepared.
    TShowClips &Clips() { return *FClips; }

    bool ThumbnailsOn = false;
    bool SoundOn = false;
    bool AutoAdvanceOn = false;

    TThumbnailStrip *imTN = nullptr;
    TPictureView *PictureView = nullptr;
    QLabel *lbBildinfo = nullptr;
    QLabel *lbMessage = nullptr;
    TShowTimer *Timer = nullptr;
    TShowTimer *TimerMessage = nullptr;

Q_SIGNALS:
    // The window has closed (the modal loop of RunShow ends).
    void Closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormKeyDown(QKeyEvent *event);
    void PictureViewMouseDown(QMouseEvent *event);
    void TimerTimer();
    void TimerMessageTimer();
    void imTNImageSelect(int position);
    void FormClose();
    void PlaceInfoLine();
    // Lays the window out over the screen the main window is on.
    void CoverScreen();
    // After a show, or a start that failed: nothing runs or shows any more,
    // the strip is empty and hidden and the view holds no picture, so that
    // the next show starts as in a new window.
    void ResetToIdle();
    QString PicturePath(int index) const;
    // Puts the file's picture into the view: the one prepared ahead when it
    // still stands for the file, else one loaded on a worker. A picture whose
    // read does not end at once leaves the view on its background, and comes
    // in by PictureArrived if it ends within TPictureLoad's limit.
    void LoadPicture(const QString &path);
    // A picture whose load was late: shown, with a transition, when it is
    // still the one on display.
    void PictureArrived(const QString &path);
    // Asks for the neighbours of the picture on display, decoded for the view
    // as it is now.
    void PrepareNeighbours();

    // Carries out the navigation that a held key's repeats asked for.
    void RunRepeatedCommand();

    // Keeps the screen awake while the show is open and on the screen, and
    // offers it to the desktop's media keys and remote controls.
    void UpdateDesktop();

    // The order of the series for this show, and where the show was left,
    // kept per series where the settings ask for it.
    void MakeOrder();
    void ReadOpeningHours();
    void ShowFirstPicture();
    // The screen the show covers.
    QScreen *ShowScreen() const;
    void KeepPlace(bool now);

    // An animated picture plays once its transition has ended; the
    // automatic advance waits for its first loop.
    void StartAnimation();
    // After a picture came into the view: its caption, and its animation.
    void PictureTaken(const QString &path);
    void AnimationLoopPlayed();
    // Clips, and the motion of Live and Motion Photos: what moves on the
    // item on display plays once its change has ended. A clip stands for its
    // own length (or "Videodauer"), a motion plays once and ends on its
    // still.
    enum class TMotion
    {
        None,
        Clip, // the item is a clip
        Live, // the item is a still with a motion
    };
    // Puts the item's file on display: a clip, or a picture.
    void ShowItem(const QString &path);
    void ShowClip(const QString &path);
    // The motion of the still just taken, when it has one and it is wanted.
    void StartLiveMotion(const QString &path);
    void ClipPrepared();
    void ClipFrameShown();
    void ClipEnded();
    void ClipFailed();
    // The clip or motion on display is left: closed, the music as loud as
    // before.
    void StopMotion();
    // The music at a fifth while a clip plays its sound.
    void LowerMusic(bool lower);
    // The clip of the item after the one on display, opened ahead.
    void PrepareNextClip(int index);
    // Goes on after a clip or a motion when the show moves on by itself.
    void AdvanceAfterMotion();
    void ToggleClipPause();
    // The information line of the item on display.
    QString ItemInfoLine() const;
    TClipPlayer::TOptions ClipOptions(TMotion kind) const;
    TShowClips *FClips = nullptr;
    TMotion FMotion = TMotion::None;
    TBitmap24 FLiveStill;         // shown again when the motion ends
    QTimer *FClipLimit = nullptr; // "Videodauer"
    int FClipLimitLeft = -1;      // of a paused clip, milliseconds
    bool FMusicLowered = false;

    TAnimationPlayer *FAnimation = nullptr;
    QString FAnimationFile; // to be played when the transition ends
    QTimer *FAnimationStart = nullptr;
    int FAnimationTurn = 0; // r and l since the picture came, degrees
    bool FAdvanceWaits = false;

    // The settings file's show settings while a series' own ones hold.
    std::optional<TShowSettings> FBaseSettings;
    void UseSeriesSettings();
    // The camera move of the settings, for the time each picture stands.
    void UseCameraMove();
    void UseBaseSettings();

    TShowOrder FOrder;
    TOpeningHours FHours;
    bool FOutsideHours = false;
    QTimer *FHoursTimer = nullptr;
    std::uint32_t FPlaceKeptAt = 0;
    bool FPlaceKept = false;
    std::unique_ptr<TShowMusic> FMusic;
    TScreenAwake *FAwake = nullptr;
    TPointerHider *FPointer = nullptr;
    TWaylandIdleInhibit FIdleInhibit;
    TMediaRemote *FRemote = nullptr;
    bool FShowing = false; // between StartShow and the window's close
    TPicturePrefetch *FPrefetch = nullptr;
    TPictureLoad *FLoad = nullptr;
    bool FPrefetchOn = false;
    // PrepareStart has prepared the next StartShow.
    bool FStartPrepared = false;
    bool FClosed = false;
    // The navigation of a held key's repeats not yet carried out; repeats
    // that arrive together become one picture change.
    TShowCommand FRepeatedCommand = TShowCommand::None;
    QTimer *FRepeatTimer = nullptr;
};
