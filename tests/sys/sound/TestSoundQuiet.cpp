#include "TestRegistry.h"
#include "sys/sound/AudioOutput.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <gst/gst.h>
#include <unistd.h>

// Where no sound card answers (as on the test machines), opening the desktop's
// default sink finds none, and the sound system says nothing about it on the
// program's error output: no lines of ALSA's or OpenAL's own.
class TestSoundQuiet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void DefaultSinkOpensWithoutALine()
    {
        QVERIFY(StartGStreamer());
        QTemporaryFile capture;
        QVERIFY(capture.open());
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        QVERIFY(saved >= 0);
        QVERIFY(::dup2(capture.handle(), STDERR_FILENO) >= 0);
        if (GstElement *sink = gst_element_factory_make("autoaudiosink", nullptr)) {
            gst_element_set_state(sink, GST_STATE_READY);
            gst_element_set_state(sink, GST_STATE_NULL);
            gst_object_unref(sink);
        }
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        capture.seek(0);
        const QByteArray said = capture.readAll();
        QVERIFY2(!said.contains("ALSA lib") && !said.contains("AL lib"), said.constData());
    }
};

VURIDEV_TEST(TestSoundQuiet)
#include "TestSoundQuiet.moc"
