#pragma once

#include "view/PicturePrefetch.h"

#include <QString>
#include <QThread>

// Waits, without the event loop, until the prefetcher's worker decodes
// fileName; false when its result came first (the decode was too quick to be
// seen under way) or after ten seconds.
inline bool SeenDecoding(const TPicturePrefetch &prefetch, const QString &fileName)
{
    for (int i = 0; i < 20000; ++i) {
        if (prefetch.IsDecoding(fileName))
            return true;
        if (prefetch.IsPrepared(fileName))
            return false;
        QThread::usleep(500);
    }
    return false;
}
