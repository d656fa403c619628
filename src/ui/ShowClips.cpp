/*
 * Keeps two players for the life of the object and lets them trade the roles of current and next
 * clip. Prepare opens a file in the spare player, and Take swaps the two when that file and its
 * options match, or else opens the file in the current player. The two flags tell whether a role
 * is in use, since the pointers are never null.
 */
#include "ui/ShowClips.h"

#include <utility>

TShowClips::TShowClips(QObject *parent)
    : QObject(parent), FCurrent(new TClipPlayer(this)), FNext(new TClipPlayer(this))
{
    Connect(FCurrent);
    Connect(FNext);
}

void TShowClips::Connect(TClipPlayer *player)
{
    // Only the current player speaks; the one prepared ahead is silent until
    // it is taken.
    connect(player, &TClipPlayer::Prepared, this, [this, player] {
        // The role is checked when the signal arrives, so a swap in Take needs no reconnecting.
        if (player == FCurrent && FCurrentOpen)
            Q_EMIT Prepared();
    });
    connect(player, &TClipPlayer::FrameShown, this, [this, player] {
        if (player == FCurrent && FCurrentOpen)
            Q_EMIT FrameShown();
    });
    connect(player, &TClipPlayer::Ended, this, [this, player] {
        if (player == FCurrent && FCurrentOpen)
            Q_EMIT Ended();
    });
    connect(player, &TClipPlayer::Failed, this, [this, player](const QString &message) {
        if (player == FCurrent && FCurrentOpen)
            Q_EMIT Failed(message);
    });
}

TClipPlayer &TShowClips::Take(const QString &fileName, const TClipPlayer::TOptions &options)
{
    FCurrent->Close();
    // A clip that failed while it waited had its Failed signal held back, so the file is opened
    // again instead.
    const bool ready = FNextOpen && FNext->FileName() == fileName && FNext->Options() == options &&
                       FNext->State() != TClipPlayer::TState::Failed &&
                       FNext->State() != TClipPlayer::TState::Closed;
    if (ready) {
        std::swap(FCurrent, FNext);
        FNextOpen = false;
    } else {
        FCurrent->Open(fileName, options);
    }
    FCurrentOpen = true;
    return *FCurrent;
}

void TShowClips::Prepare(const QString &fileName, const TClipPlayer::TOptions &options)
{
    // Repeated calls for the same clip keep what is already prerolled.
    if (FNextOpen && FNext->FileName() == fileName && FNext->Options() == options &&
        FNext->State() != TClipPlayer::TState::Failed)
        return;
    FNext->Close();
    FNextOpen = !fileName.isEmpty();
    if (FNextOpen)
        FNext->Open(fileName, options);
}

void TShowClips::Leave()
{
    FCurrent->Close();
    FCurrentOpen = false;
}

void TShowClips::Clear()
{
    Leave();
    FNext->Close();
    FNextOpen = false;
}
