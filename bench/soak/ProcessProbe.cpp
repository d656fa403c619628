#include "ProcessProbe.h"

#include "sys/sound/AudioOutput.h"

#include <QByteArray>
#include <QFile>

#include <QStringList>

#include <atomic>
#include <dirent.h>
#include <gst/gst.h>
#include <malloc.h>
#include <map>

namespace {

// A "Name:   value kB" line of /proc/self/status.
qint64 StatusValue(const QByteArray &status, const char *name)
{
    const QByteArray key = QByteArray(name) + ':';
    const qsizetype at = status.indexOf('\n' + key);
    if (at < 0)
        return -1;
    const qsizetype start = at + 1 + key.size();
    const qsizetype end = status.indexOf('\n', start);
    return status.mid(start, end - start).trimmed().split(' ').value(0).toLongLong();
}

int OpenDescriptors()
{
    DIR *folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return -1;
    int count = 0;
    while (const dirent *entry = readdir(folder))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(folder);
    // The listing's own descriptor is not one of the program's.
    return count - 1;
}

// The threads of the process grouped by the name the kernel keeps for each
// (the first 15 bytes of what the thread was named).
QString ThreadNames()
{
    DIR *folder = opendir("/proc/self/task");
    if (folder == nullptr)
        return {};
    std::map<QByteArray, int> counts;
    while (const dirent *entry = readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(QLatin1String(entry->d_name)));
        // A thread that ended since the listing has no name left to read.
        if (comm.open(QIODevice::ReadOnly))
            ++counts[comm.readAll().trimmed()];
    }
    closedir(folder);
    QStringList parts;
    for (const auto &[name, count] : counts)
        parts << QStringLiteral("%1 %2").arg(QString::fromUtf8(name)).arg(count);
    return parts.join(QStringLiteral(", "));
}

// GStreamer elements made and not yet destroyed, counted by hooks of the
// tracing framework, which take no reference of their own.
std::atomic<int> LiveElements{0};
std::atomic<bool> Counting{false};

void ObjectCreated(GstTracer *, GstClockTime, GstObject *object)
{
    if (GST_IS_ELEMENT(object))
        ++LiveElements;
}

void ObjectDestroyed(GstTracer *, GstClockTime, GstObject *object)
{
    if (GST_IS_ELEMENT(object))
        --LiveElements;
}

// The tracing framework calls its hooks for a tracer object; this one does
// nothing else.
GType CountingTracerType()
{
    static const GType type =
        g_type_register_static_simple(GST_TYPE_TRACER, "VuridevSoakCounter", sizeof(GstTracerClass),
                                      nullptr, sizeof(GstTracer), nullptr, GTypeFlags(0));
    return type;
}

} // namespace

bool TrackGstElements()
{
    if (!StartGStreamer())
        return false;
    // Kept for the run: the hooks hold it.
    auto *tracer = GST_TRACER(gst_object_ref_sink(g_object_new(CountingTracerType(), nullptr)));
    gst_tracing_register_hook(tracer, "object-created", G_CALLBACK(ObjectCreated));
    gst_tracing_register_hook(tracer, "object-destroyed", G_CALLBACK(ObjectDestroyed));
    gst_object_unref(tracer);
    Counting = true;
    return true;
}

TProcessSample SampleProcess()
{
    TProcessSample sample;
    {
        // Closed before the descriptors are counted.
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            const QByteArray text = '\n' + status.readAll();
            sample.ResidentKb = StatusValue(text, "VmRSS");
            sample.Threads = static_cast<int>(StatusValue(text, "Threads"));
        }
    }
    sample.ThreadNames = ThreadNames();
    sample.Descriptors = OpenDescriptors();
// The address sanitizer's allocator keeps its own books.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    const struct mallinfo2 heap = mallinfo2();
    sample.HeapInUseKb = static_cast<qint64>((heap.uordblks + heap.hblkhd) / 1024);
    sample.HeapHeldKb = static_cast<qint64>((heap.arena + heap.hblkhd) / 1024);
#endif
    sample.GstElements = Counting ? LiveElements.load() : -1;
    return sample;
}
