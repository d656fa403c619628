#include "LauncherToken.h"
#include "TestRegistry.h"
#include "app/uonlyone.h"
#include "model/pqDiashow.h"
#include "sys/PQProg.h"
#include "ui/fShow.h"
#include "ui/fmain.h"
#include "view/PicturePrefetch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

// The desktop session in-session.sh started for this run.
QString Kind()
{
    return qEnvironmentVariable("SESSION_KIND");
}
bool OnSway()
{
    return Kind().startsWith(QLatin1String("sway"));
}
bool OnWeston()
{
    return Kind().startsWith(QLatin1String("weston"));
}
bool NativeWayland()
{
    return QGuiApplication::platformName() == QLatin1String("wayland");
}
QString SessionFile(const QString &name)
{
    return qEnvironmentVariable("SESSION_DIR") + QLatin1Char('/') + name;
}

// The desktop's own background: the colour most of the screen shows.
QRgb Background(const QImage &shot)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            ++counts[shot.pixel(x, y)];
    return std::max_element(counts.begin(), counts.end()).key();
}

QByteArray Run(const QString &program, const QStringList &arguments,
               const QString &folder = QString())
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The whole desktop as the compositor (or the X server) draws it.
QImage Screenshot()
{
    if (OnSway())
        return QImage::fromData(Run(QStringLiteral("grim"), {QStringLiteral("-")}))
            .convertToFormat(QImage::Format_RGB32);
    if (OnWeston()) {
        // The screenshooter writes its picture into the working folder.
        QTemporaryDir folder;
        Run(QStringLiteral("weston-screenshooter"), {}, folder.path());
        const QStringList shots = QDir(folder.path()).entryList({QStringLiteral("*.png")});
        return shots.isEmpty()
                   ? QImage()
                   : QImage(folder.filePath(shots.first())).convertToFormat(QImage::Format_RGB32);
    }
    return QImage::fromData(
               Run(QStringLiteral("import"),
                   {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}))
        .convertToFormat(QImage::Format_RGB32);
}

QJsonObject SwayTree()
{
    return QJsonDocument::fromJson(
               Run(QStringLiteral("swaymsg"),
                   {QStringLiteral("-t"), QStringLiteral("get_tree"), QStringLiteral("-r")}))
        .object();
}

bool SwayCommand(const QString &command)
{
    return !Run(QStringLiteral("swaymsg"), {command}).isNull();
}

// sway's view of a window of this program: its output, whether it has the
// keys, and whether it is full screen.
struct TSwayView
{
    QString Output;
    bool Focused = false;
    bool FullScreen = false;
    QRect Rect;
};

void FindViews(const QJsonObject &node, const QString &output, QList<TSwayView> &views,
               const QString &name)
{
    const QString type = node.value(QStringLiteral("type")).toString();
    const QString here =
        type == QLatin1String("output") ? node.value(QStringLiteral("name")).toString() : output;
    if ((type == QLatin1String("con") || type == QLatin1String("floating_con")) &&
        node.value(QStringLiteral("name")).toString() == name) {
        const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
        views << TSwayView{here, node.value(QStringLiteral("focused")).toBool(),
                           node.value(QStringLiteral("fullscreen_mode")).toInt() == 1,
                           QRect(rect.value(QStringLiteral("x")).toInt(),
                                 rect.value(QStringLiteral("y")).toInt(),
                                 rect.value(QStringLiteral("width")).toInt(),
                                 rect.value(QStringLiteral("height")).toInt())};
    }
    for (const char *key : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(QLatin1String(key)).toArray())
            FindViews(child.toObject(), here, views, name);
}

std::optional<TSwayView> SwayView(const QString &title)
{
    QList<TSwayView> views;
    FindViews(SwayTree(), QString(), views, title);
    if (views.size() != 1)
        return std::nullopt;
    return views.first();
}

// A darker shade of the background, as a shadow drawn over it leaves it; not
// black.
bool Shade(QRgb colour, QRgb background)
{
    return colour != qRgb(0, 0, 0) && qRed(colour) <= qRed(background) &&
           qGreen(colour) <= qGreen(background) && qBlue(colour) <= qBlue(background) &&
           qBlue(colour) >= qRed(colour) && qBlue(colour) >= qGreen(colour);
}

// Where the window's face lies on the screenshot: the offset at which every
// opaque pixel of its own drawing matches. Compositors place new windows
// themselves, and a Wayland client never learns where.
std::optional<QPoint> FindFace(const QImage &shot, const QImage &face, const QRegion &opaque)
{
    // A spread of opaque pixels first, the whole face only where they match.
    QList<QPoint> samples;
    for (int y = 8; y < face.height(); y += 23)
        for (int x = 8; x < face.width(); x += 29)
            if (opaque.contains(QPoint(x, y)))
                samples << QPoint(x, y);
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
               std::abs(qBlue(a) - qBlue(b)) <= 8;
    };
    for (int top = 0; top + face.height() <= shot.height(); ++top)
        for (int left = 0; left + face.width() <= shot.width(); ++left) {
            const bool match = std::all_of(samples.begin(), samples.end(), [&](QPoint p) {
                return near(shot.pixel(left + p.x(), top + p.y()), face.pixel(p));
            });
            if (match)
                return QPoint(left, top);
        }
    return std::nullopt;
}

} // namespace

// The program's windows on a real desktop session: X11 (Xvfb), and Wayland
// compositors natively and through XWayland. Each looks at what the
// compositor shows and reports, not at what the program believes.
class TestSession : public QObject
{
    Q_OBJECT

    TPQProg FProg;
    TPQDiashow FModel;
    std::unique_ptr<QTemporaryDir> FFolder;

    // What choosing the series in the main window leaves in the model.
    void ChooseSeries()
    {
        FModel.SeriesFolder = FFolder->path() + QStringLiteral("/Bilder/Serie");
        FModel.Pictures = QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")};
    }

private Q_SLOTS:
    void init()
    {
        FFolder = std::make_unique<QTemporaryDir>();
        FProg = TPQProg();
        FProg.ReadVersionInfo(
            TVersionRecord{std::nullopt, QStringLiteral("Vuridev Session Test"), std::nullopt});
        FProg.SetProgramFolder(FFolder->path());
        const QString series = FFolder->path() + QStringLiteral("/Bilder/Serie");
        QVERIFY(QDir().mkpath(series));
        for (const QString &name : {QStringLiteral("a.png"), QStringLiteral("b.png")}) {
            QImage picture(400, 300, QImage::Format_RGB32);
            picture.fill(QColor(200, 40, 40));
            QVERIFY(picture.save(series + QLatin1Char('/') + name));
        }
        FModel = TPQDiashow();
        FModel.DisplaySeconds = 10;
        FModel.TransitionIndex = 1;
        PQProg = &FProg;
        PQDiashow = &FModel;
    }
    void cleanup()
    {
        QTRY_COMPARE_WITH_TIMEOUT(TPicturePrefetch::RunningWorkers(), 0, 10000);
        PQProg = nullptr;
        PQDiashow = nullptr;
        FFolder.reset();
    }

    // The shaped window: where its face has no pixels the desktop shows
    // through, neither the key colour nor a black box.
    void MainWindowShowsTheDesktopAroundItsFace()
    {
        TfrmMain mainWindow;
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        const QRegion opaque = mainWindow.mask();
        QVERIFY(!opaque.isEmpty());
        const QImage face = mainWindow.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage shot;
        std::optional<QPoint> at;
        // The compositor draws the window once the program has drawn it.
        QTRY_VERIFY_WITH_TIMEOUT((shot = Screenshot(), at = FindFace(shot, face, opaque)), 10000);
        const QRgb background = Background(shot);
        // Weston's window manager draws a shadow of its own around and under
        // an X window without decorations, which shows through where the
        // face has no pixels.
        const bool shadowed = Kind() == QLatin1String("weston-x");
        int keyColoured = 0;
        int other = 0;
        int transparent = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) {
                if (opaque.contains(QPoint(x, y)))
                    continue;
                ++transparent;
                const QRgb shown = shot.pixel(at->x() + x, at->y() + y);
                if (shown == qRgb(255, 255, 0))
                    ++keyColoured;
                else if (shown != background && !(shadowed && Shade(shown, background)))
                    ++other;
            }
        QVERIFY(transparent > 1000);
        QCOMPARE(keyColoured, 0);
        QCOMPARE(other, 0);
    }

    // The show goes full screen on the output that holds the main window and
    // takes the keys; sway's second output holds the main window here.
    void ShowOpensOnTheMainWindowsOutputWithTheKeys()
    {
        TfrmMain mainWindow;
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        const QString title = mainWindow.windowTitle();
        QString output;
        if (OnSway()) {
            output = QStringLiteral("HEADLESS-2");
            QTRY_VERIFY(SwayView(title).has_value());
            QVERIFY(SwayCommand(
                QStringLiteral("[title=\"^%1$\"] move container to output %2").arg(title, output)));
            QVERIFY(SwayCommand(QStringLiteral("[title=\"^%1$\"] focus").arg(title)));
            QTRY_COMPARE(SwayView(title)->Output, output);
            // Qt learns of the move from the compositor.
            QTRY_COMPARE(mainWindow.screen()->geometry().x(), 1920);
        }
        const QRect screen = mainWindow.screen()->geometry();

        ChooseSeries();
        TfrmShow show(&mainWindow);
        show.setWindowTitle(QStringLiteral("Diaschau"));
        show.StartShow();
        QVERIFY(QTest::qWaitForWindowExposed(&show));
        // Weston's headless back-end has no keyboard, so no window there
        // ever has the keys.
        if (Kind() != QLatin1String("weston"))
            QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), show.windowHandle(), 5000);
        QTRY_COMPARE(show.size(), screen.size());
        // The show covers its output, black around the picture in its middle.
        const auto covered = [&screen](const QImage &shot) {
            if (shot.isNull() || !shot.rect().contains(screen))
                return false;
            for (QPoint corner :
                 {screen.topLeft(), screen.topRight(), screen.bottomLeft(), screen.bottomRight()})
                if (shot.pixel(corner) != qRgb(0, 0, 0))
                    return false;
            const QRgb middle = shot.pixel(screen.center());
            return qRed(middle) > 150 && qGreen(middle) < 80 && qBlue(middle) < 80;
        };
        QTRY_VERIFY_WITH_TIMEOUT(covered(Screenshot()), 10000);
        if (OnSway()) {
            QTRY_VERIFY(SwayView(show.windowTitle()).has_value() &&
                        SwayView(show.windowTitle())->FullScreen);
            const TSwayView view = *SwayView(show.windowTitle());
            QCOMPARE(view.Output, output);
            QVERIFY(view.Focused);
        }
        show.close();
    }

    // The screen the settings name takes the show, wherever the main window
    // is.
    void ShowGoesToTheScreenTheSettingsName()
    {
        if (!OnSway())
            QSKIP("needs two outputs: sway");
        if (!NativeWayland())
            QSKIP("sway puts a new X window on the output that has the focus, whatever place "
                  "it asks for: through XWayland the screen is the compositor's choice");
        TfrmMain mainWindow;
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        const QString title = mainWindow.windowTitle();
        QTRY_VERIFY(SwayView(title).has_value());
        QVERIFY(SwayCommand(
            QStringLiteral("[title=\"^%1$\"] move container to output HEADLESS-1").arg(title)));
        QVERIFY(SwayCommand(QStringLiteral("[title=\"^%1$\"] focus").arg(title)));
        QTRY_COMPARE(SwayView(title)->Output, QStringLiteral("HEADLESS-1"));
        // Qt names the outputs as the compositor does; through XWayland as
        // the X server does.
        FModel.Screen =
            NativeWayland() ? QStringLiteral("HEADLESS-2") : QStringLiteral("XWAYLAND1");
        ChooseSeries();
        TfrmShow show(&mainWindow);
        show.setWindowTitle(QStringLiteral("Diaschau"));
        show.StartShow();
        QVERIFY(QTest::qWaitForWindowExposed(&show));
        QTRY_VERIFY(SwayView(show.windowTitle()).has_value() &&
                    SwayView(show.windowTitle())->FullScreen);
        QCOMPARE(SwayView(show.windowTitle())->Output, QStringLiteral("HEADLESS-2"));
        show.close();
    }

    // The compositor counts the desktop as busy while a show runs, and idle
    // again once it ended.
    void CompositorKeepsTheScreenOnDuringTheShow()
    {
        if (!OnSway())
            QSKIP("only sway, of the compositors here, offers the idle-inhibit protocol and "
                  "reports what it does with it");
        TfrmMain mainWindow;
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        const auto idleTimers = [] {
            QFile log(SessionFile(QStringLiteral("compositor.log")));
            if (!log.open(QIODevice::ReadOnly))
                return QString();
            const QByteArray text = log.readAll();
            const qsizetype disabled = text.lastIndexOf("Disabling idle timers");
            const qsizetype enabled = text.lastIndexOf("Enabling idle timers");
            if (disabled < 0 && enabled < 0)
                return QStringLiteral("untouched");
            return disabled > enabled ? QStringLiteral("disabled") : QStringLiteral("enabled");
        };
        QCOMPARE_NE(idleTimers(), QStringLiteral("disabled"));
        ChooseSeries();
        TfrmShow show(&mainWindow);
        show.StartShow();
        QVERIFY(QTest::qWaitForWindowExposed(&show));
        QTRY_COMPARE_WITH_TIMEOUT(idleTimers(), QStringLiteral("disabled"), 5000);
        show.close();
        QTRY_COMPARE_WITH_TIMEOUT(idleTimers(), QStringLiteral("enabled"), 5000);
    }

    // A second start brings the running program to the front, with the
    // launcher's activation token on Wayland.
    void SecondStartBringsTheRunningProgramToTheFront()
    {
        if (Kind() == QLatin1String("weston"))
            QSKIP("Weston 10 offers no activation protocol: no Wayland client can come to "
                  "the front by itself there");
        auto first = std::make_unique<TOnlyOne>(QStringLiteral("PQS Vuridev"));
        QVERIFY(!first->TerminateRequested());
        TfrmMain mainWindow;
        first->SetMainWindow(&mainWindow);
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        QWidget other;
        other.setWindowTitle(QStringLiteral("Anderes Fenster"));
        other.resize(300, 200);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), other.windowHandle(), 5000);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        if (NativeWayland()) {
            const QByteArray token = LauncherActivationToken();
            QVERIFY(!token.isEmpty());
            environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromUtf8(token));
        }
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(QStringLiteral(VURIDEV_PROGRAM), {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::focusWindow(), mainWindow.windowHandle(), 5000);
        if (OnSway())
            QTRY_VERIFY(SwayView(mainWindow.windowTitle()).has_value() &&
                        SwayView(mainWindow.windowTitle())->Focused);
    }
};

VURIDEV_TEST(TestSession)
#include "TestSession.moc"
