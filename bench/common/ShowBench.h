#pragma once

// What the benchmarks of the show window share: an offscreen screen of
// 1920 x 1080 for the application, a program folder with its model, a series
// of camera pictures, and a watch for the first transition frame drawn on a
// show's picture view. For benchmark programs that link the user-interface
// library.

#include "CameraJpeg.h"
#include "model/pqDiashow.h"
#include "sys/PQProg.h"
#include "view/PictureView.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

// The command line that starts a QApplication on an offscreen screen of
// 1920 x 1080 (what the show window covers); the screen's description lives
// in a folder of its own as long as this object.
class TOffscreenScreen
{
public:
    explicit TOffscreenScreen(char *program)
    {
        const QString configFile = FFolder.filePath(QStringLiteral("screen.json"));
        QFile file(configFile);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(R"({"screens": [{"name": "Bench", "x": 0, "y": 0, "width": 1920,
                       "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        FPlatform = "offscreen:configfile=" + configFile.toStdString();
        FArguments = {program, const_cast<char *>("-platform"), FPlatform.data()};
        FCount = static_cast<int>(FArguments.size());
    }
    bool IsValid() const { return FCount > 0; }
    int &Count() { return FCount; }
    char **Arguments() { return FArguments.data(); }

private:
    QTemporaryDir FFolder;
    std::string FPlatform;
    std::vector<char *> FArguments;
    int FCount = 0;
};

// A program folder of its own, with the program information and the model
// the windows read, set up as the program's own for as long as it lives.
struct TBenchProgram
{
    QTemporaryDir Folder;
    TPQProg Prog;
    TPQDiashow Model;

    TBenchProgram()
    {
        Prog.ReadVersionInfo(
            TVersionRecord{std::nullopt, QStringLiteral("Vuridev Bench"), std::nullopt});
        Prog.SetProgramFolder(Folder.path());
        PQProg = &Prog;
        PQDiashow = &Model;
    }
    ~TBenchProgram()
    {
        PQProg = nullptr;
        PQDiashow = nullptr;
    }
    TBenchProgram(const TBenchProgram &) = delete;
    TBenchProgram &operator=(const TBenchProgram &) = delete;
};

// Writes `distinct` camera JPEGs into `originals` and gives the folder
// `series` `length` pictures IMG_0001.JPG, ... as hard links of them in turn,
// so that every picture is a camera picture and neighbours are different
// files. The names in series order; empty when a file cannot be written.
inline QStringList MakeCameraSeries(const QString &series, const QString &originals, int length,
                                    int distinct)
{
    if (!QDir().mkpath(series) || !QDir().mkpath(originals))
        return {};
    std::vector<QByteArray> files;
    for (int i = 0; i < distinct; ++i) {
        files.push_back(QFile::encodeName(originals + QStringLiteral("/camera%1.jpg").arg(i)));
        if (!WriteCameraJpeg(files.back(), i))
            return {};
    }
    QStringList names;
    for (int i = 0; i < length; ++i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i + 1, 4, 10, QLatin1Char('0'));
        if (::link(files[static_cast<std::size_t>(i % distinct)].constData(),
                   QFile::encodeName(series + QLatin1Char('/') + name).constData()) != 0)
            return {};
        names << name;
    }
    return names;
}

// Watches for the first transition frame drawn after Arm on a show's picture
// view (the given one, or any view named "PictureView" for a show window made
// after Arm): the engine's frame timer (the only 1 ms precise timer) has
// ticked, and the view paints under the transition's paint lock. The paint is
// carried out inside the filter, so the moment taken includes drawing the
// frame; OnDrawn is called right after it.
class TFirstFrameWatch : public QObject
{
public:
    using TClock = std::chrono::steady_clock;

    explicit TFirstFrameWatch(TPictureView *view = nullptr) : FView(view)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TFirstFrameWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    void Arm()
    {
        FArmed = true;
        TickAt.reset();
        PaintAt.reset();
        DrawnAt.reset();
    }

    // The frame timer's first tick, the arrival of the paint, its end.
    std::optional<TClock::time_point> TickAt, PaintAt, DrawnAt;
    std::function<void(TPictureView &view)> OnDrawn;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!FArmed)
            return false;
        if (event->type() == QEvent::Timer) {
            const auto *timer = qobject_cast<QTimer *>(watched);
            if (!TickAt && timer && timer->interval() == 1 &&
                timer->timerType() == Qt::PreciseTimer)
                TickAt = TClock::now();
            return false;
        }
        auto *view = qobject_cast<TPictureView *>(watched);
        if (event->type() != QEvent::Paint || !view || !TickAt || view->PaintLockCount() == 0 ||
            (FView ? view != FView : view->objectName() != QLatin1String("PictureView")))
            return false;
        FArmed = false;
        PaintAt = TClock::now();
        static_cast<QObject *>(view)->event(event);
        DrawnAt = TClock::now();
        if (OnDrawn)
            OnDrawn(*view);
        return true;
    }

private:
    TPictureView *FView;
    bool FArmed = false;
};
