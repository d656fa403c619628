#pragma once

#include "picture/read/DecodeTarget.h"
#include "picture/read/PictureReader.h"
#include "sys/FileStamp.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Decodes a few pictures ahead on a worker thread, so that a show's next
// change finds its picture ready: the files named by Prepare are decoded one
// after another, exactly as a view with the given decode target would decode
// them, and kept until Take hands one over or they are no longer wanted.
// Holds at most the wanted pictures plus the one decode in flight. Work for
// files no longer wanted is dropped before it starts; a decode already running
// cannot be interrupted, and its result is thrown away when it ends. A decode
// that runs for more than a few seconds is taken to hang in a share: another
// worker then serves the other files.
// All functions on the user-interface thread; destroying the prefetcher does
// not wait for a running decode, nor does the program's end (the worker is a
// detached one, sys/DetachedWorkers.h).
class TPicturePrefetch : public QObject
{
    Q_OBJECT
public:
    // At most this many files are wanted at a time.
    static constexpr int MaxWanted = 2;

    explicit TPicturePrefetch(QObject *parent = nullptr);
    ~TPicturePrefetch() override;
    TPicturePrefetch(const TPicturePrefetch &) = delete;
    TPicturePrefetch &operator=(const TPicturePrefetch &) = delete;

    // Wants fileNames (most urgent first; repeats and empty names left out,
    // only the first MaxWanted kept) prepared for target. Prepared pictures of
    // other files, made for another target, or whose file changed since are
    // dropped; the missing ones are queued.
    void Prepare(const QStringList &fileNames, const TDecodeTarget &target);
    // Wants nothing: every prepared picture and all waiting work are dropped.
    void Clear();

    // Hands over the picture prepared from fileName when it was decoded for
    // target, the decode succeeded and the file is unchanged since it was
    // read; the caller then uses it in place of its own load. Returns false
    // otherwise (the caller loads as usual). The prepared entry for fileName
    // is used up either way. With display, also hands over the display drawn
    // ahead for the target's display part (empty when none was drawn).
    bool Take(const QString &fileName, const TDecodeTarget &target, TDecodedPicture &picture,
              TPreparedDisplay *display = nullptr);

    // For a caller about to show fileName for target: a decode of it under
    // way, while it is wanted, is waited for, until its result has arrived
    // and Take finds it
    // (never longer than a load of one's own would take, and the worker
    // never waits for this thread); a decode of it still queued is dropped
    // and the file no longer wanted, as the caller's own load comes sooner.
    // Returns at once otherwise. milliseconds bounds the wait (negative: no
    // bound); false when the decode was still under way at the bound.
    bool FinishDecode(const QString &fileName, const TDecodeTarget &target, int milliseconds = -1);

    // The worker is decoding fileName at this moment.
    bool IsDecoding(const QString &fileName) const;
    // A result for fileName (a picture or a failed decode) is ready.
    bool IsPrepared(const QString &fileName) const;
    int PreparedCount() const { return static_cast<int>(FReady.size()); }
    // The files wanted now, most urgent first.
    QStringList Wanted() const;
    // How many pictures Take has handed over so far.
    int TakenCount() const { return FTaken; }
    // A decode of this prefetcher is running or its result is on its way.
    bool Busy() const;
    // Workers of all prefetchers, those of destroyed ones included, that have
    // not ended yet. Any thread.
    static int RunningWorkers();

Q_SIGNALS:
    // The result for fileName has arrived and is kept.
    void Prepared(const QString &fileName);

private:
    struct TJob;
    struct TResult;
    struct TShared;

    static bool TakeJob(TShared &shared, TJob &job);
    void ResultArrived(std::shared_ptr<TResult> result);
    void QueueMissing();
    bool IsWanted(const QString &fileName) const;

    std::shared_ptr<TShared> FShared;
    QStringList FWanted;
    TDecodeTarget FTarget;
    std::vector<std::shared_ptr<TResult>> FReady;
    int FTaken = 0;
};
