#pragma once

#include "picture/read/DecodeTarget.h"
#include "picture/read/DecodedPicture.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>

class TFolderCalls;

// Loads the picture a show is about to show, on a worker, so that a file on a
// share that does not answer never holds the user-interface thread: the
// caller waits at most WaitLimit for the decode; a decode that takes longer
// is handed over by Arrived when it ends within LateLimit, and counts as
// unreadable for this round after that. All functions on the user-interface
// thread.
class TPictureLoad : public QObject
{
    Q_OBJECT
public:
    // The longest the user-interface thread waits for a decode (ms): short
    // enough that a key pressed meanwhile is still taken at once.
    static constexpr int WaitLimit = 250;
    // A decode that has not ended this long after it began (ms) is left.
    static constexpr int LateLimit = 5000;

    enum class TOutcome
    {
        Loaded,     // picture holds the decoded picture
        Unreadable, // the file could not be read
        Late        // still being read; Arrived may follow
    };

    explicit TPictureLoad(QObject *parent = nullptr);
    ~TPictureLoad() override;

    // Decodes fileName for target as a view with that target would, waiting
    // at most wait ms (never more than WaitLimit); gives up any load before it.
    TOutcome Load(const QString &fileName, const TDecodeTarget &target, TDecodedPicture &picture,
                  qint64 wait = WaitLimit);
    // The load under way, if any, is no longer wanted.
    void Cancel();
    // After Arrived: hands over the late picture (once).
    bool TakeArrived(TDecodedPicture &picture);
    // The reader's message for the last load that ended unreadable within
    // the wait; empty after one that did not.
    const QString &LastError() const { return FLastError; }

Q_SIGNALS:
    // The late load of fileName has ended within LateLimit with a picture.
    void Arrived(const QString &fileName);

private:
    struct TLoaded;

    TFolderCalls *FCalls = nullptr;
    // Where Load puts a picture that arrives while it waits; nullptr otherwise.
    TDecodedPicture *FWaitingFor = nullptr;
    TOutcome FOutcome = TOutcome::Late;
    QString FLastError;
    quint64 FCall = 0;
    QElapsedTimer FStarted;
    std::shared_ptr<TDecodedPicture> FArrived;
};
