#pragma once

#include "media/ClipPlayer.h"

#include <QObject>
#include <QString>

// The clips of a show: the one of the item on display, and the one of the
// item that comes next, opened and prerolled ahead so that a change to it
// is as quick as a change to a prepared picture. No more than these two
// pipelines live; a clip that is left is closed at once.
// User-interface thread only.
class TShowClips : public QObject
{
    Q_OBJECT
public:
    explicit TShowClips(QObject *parent = nullptr);

    // Makes fileName's clip the current one: the one prepared ahead when it
    // was opened for the same file with the same options, else one opened
    // now. The clip current before is closed. Its signals from now on are
    // the ones this object forwards.
    TClipPlayer &Take(const QString &fileName, const TClipPlayer::TOptions &options);
    // Opens fileName ahead as the next clip, in place of a different one
    // prepared before; an empty name closes that one.
    void Prepare(const QString &fileName, const TClipPlayer::TOptions &options);
    // Closes the current clip (the item on display is a still again).
    void Leave();
    // Closes both.
    void Clear();

    // The current clip, or nullptr.
    TClipPlayer *Current() const { return FCurrentOpen ? FCurrent : nullptr; }
    // The clip prepared ahead, or nullptr.
    const TClipPlayer *Next() const { return FNextOpen ? FNext : nullptr; }

Q_SIGNALS:
    // Of the current clip only.
    void Prepared();
    void FrameShown();
    void Ended();
    void Failed(const QString &message);

private:
    void Connect(TClipPlayer *player);

    TClipPlayer *FCurrent = nullptr;
    TClipPlayer *FNext = nullptr;
    bool FCurrentOpen = false;
    bool FNextOpen = false;
};
