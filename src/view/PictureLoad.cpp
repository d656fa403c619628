/*
 * Runs a decode on a worker and delivers its result by one of two ways. While Load waits, the
 * completion handler fills the caller's picture directly; after that it keeps the picture in
 * FArrived and emits Arrived, for TakeArrived to collect. FWaitingFor decides between the two, and
 * each new Load first cancels the one before.
 */
#include "view/PictureLoad.h"

#include "picture/read/PictureReader.h"
#include "sys/FolderCalls.h"

#include <algorithm>

// What the worker hands back. Picture is shared, so copying this struct does not copy the decoded
// picture.
struct TPictureLoad::TLoaded
{
    QString FileName;
    bool Loaded = false;
    QString Error;
    std::shared_ptr<TDecodedPicture> Picture;
};

TPictureLoad::TPictureLoad(QObject *parent) : QObject(parent), FCalls(new TFolderCalls(this)) {}

TPictureLoad::~TPictureLoad() = default;

TPictureLoad::TOutcome TPictureLoad::Load(const QString &fileName, const TDecodeTarget &target,
                                          TDecodedPicture &picture, qint64 wait)
{
    Cancel();
    FLastError.clear();
    FStarted.start();
    // Stands as the result unless the handler runs before the wait is over.
    FOutcome = TOutcome::Late;
    FWaitingFor = &picture;
    FCall = FCalls->Start<TLoaded>(
        [fileName, target] {
            TLoaded loaded;
            loaded.FileName = fileName;
            loaded.Picture = std::make_shared<TDecodedPicture>();
            TPictureReader reader;
            loaded.Loaded = reader.LoadFromFile(fileName, *loaded.Picture,
                                                target.DrawSizeFunction(), target.Background);
            loaded.Error = reader.LastError();
            return loaded;
        },
        [this](const TLoaded &loaded) {
            // Set only while Load is still waiting, so the caller's reference is valid here; a
            // later answer must not write through it.
            if (FWaitingFor) {
                FOutcome = loaded.Loaded ? TOutcome::Loaded : TOutcome::Unreadable;
                FLastError = loaded.Error;
                if (loaded.Loaded)
                    *FWaitingFor = std::move(*loaded.Picture);
                return;
            }
            if (!loaded.Loaded || FStarted.elapsed() > LateLimit)
                return;
            // Stored before the signal, so a directly connected slot can already call TakeArrived.
            FArrived = loaded.Picture;
            Q_EMIT Arrived(loaded.FileName);
        });
    // The show's own picture is waited for even while another call is
    // overdue: a local file answers within the limit.
    FCalls->Wait(FCall, static_cast<int>(std::clamp<qint64>(wait, 0, WaitLimit)), true);
    // From here on the answer, should it come, arrives through the event loop.
    FWaitingFor = nullptr;
    return FOutcome;
}

void TPictureLoad::Cancel()
{
    FCalls->Drop(FCall);
    FCall = 0;
    FArrived.reset();
}

bool TPictureLoad::TakeArrived(TDecodedPicture &picture)
{
    if (!FArrived)
        return false;
    picture = std::move(*FArrived);
    FArrived.reset();
    return true;
}
