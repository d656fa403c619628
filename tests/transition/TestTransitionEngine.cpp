/*
 * Takes the transition engine through whole runs on a recording host and checks the frames, steps,
 * view locks and refreshes that result. A run goes from capture to start to ticks to end: the
 * capture takes the old picture, the start takes the new one and locks the view, each tick
 * presents a frame, and the end gives the lock back and refreshes the view. Clock and timer are
 * separate, so a test moves Now and then calls Fire() to make the engine act. A tick draws the
 * step worked out at the tick before, so the expected frames lag one tick behind the clock.
 */
#include "TestRegistry.h"
#include "common/TransitionFakes.h"
#include "transition/Effects.h"
#include "transition/ExtendedEffects.h"
#include "transition/RandomInt.h"

#include <QTest>

namespace {

// One engine on a recording host, with a clock and a timer driven by the test.
struct TRig
{
    // Declared before Engine because members are destroyed in reverse order: the engine is built
    // on this host, so the host has to outlive it.
    TRecordingHost Host;
    std::uint32_t Now = 5000;
    // A plain pointer to the timer that is moved into the engine, so it must not be used once
    // Engine has been reset.
    TManualFrameTimer *Timer = nullptr;
    std::unique_ptr<TTransitionEngine> Engine;
    TBitmap24 Old, New;
    // The engine's step at the moment of each present, so entry n belongs to Host.Presented[n].
    std::vector<int> PresentedSteps;

    // The clock and present callbacks capture this, so a rig has to stay where it was built. Old
    // is black and New is white, which lets a dissolve be read off a single byte of a frame.
    explicit TRig(int width = 8, int height = 6)
    {
        Host.Width = width;
        Host.Height = height;
        auto timer = std::make_unique<TManualFrameTimer>();
        Timer = timer.get();
        Engine = std::make_unique<TTransitionEngine>(
            Host, [this] { return Now; }, std::move(timer));
        Old.Resize(width, height);
        Old.Fill(0x000000);
        New.Resize(width, height);
        New.Fill(0xFFFFFF);
        Host.OnPresent = [this](const TBitmap24 &) { PresentedSteps.push_back(Engine->Step()); };
    }
    // One picture change as the show makes it.
    void Change(TTransitionType effect, int duration)
    {
        // Capture and start each take what the host shows at that moment, so Showing has to be
        // switched between the two calls; otherwise start and target would be the same picture.
        Host.Showing = &Old;
        CaptureTransitionStart(Host, Engine);
        Host.Showing = &New;
        StartTransition(Host, Engine, effect, duration);
    }
    // True in the state the images have after creation and after a run has ended or was cut off by
    // a resize. After ttNone it is false, as the prepared images keep their size.
    bool ImagesAreOnePixel() const
    {
        TTransitionEngine &e = *Engine;
        return e.StartImage().Width() == 1 && e.StartImage().Height() == 1 &&
               e.TargetImage().Width() == 1 && e.FrameImage().Width() == 1 &&
               e.FrameImage().Height() == 1;
    }
};

} // namespace

// Each test builds its own rig or host, so no lock, tick or frame count carries over from one test
// to the next.
class TestTransitionEngine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void CreatedIdle()
    {
        TRig rig;
        QCOMPARE(rig.Engine->Effect(), ttNone);
        QCOMPARE(rig.Engine->Duration(), 1000);
        QVERIFY(!rig.Engine->Running());
        QVERIFY(!rig.Timer->IsActive());
        QVERIFY(rig.ImagesAreOnePixel());
        QCOMPARE(ExtendedEffectTable().size(), std::size_t(187));
        // The table is indexed by the effect number less one, so number 1 is entry 0. The first 30
        // entries have an empty Draw, so code that goes through the table has to test Draw before
        // calling it.
        for (int number = 1; number <= 30; ++number)
            QVERIFY(!ExtendedEffectTable()[number - 1].Draw);
        QCOMPARE(ExtendedEffectTable()[0].Name, std::string("CrossDissolve"));
    }

    void StepsFollowTheClockAndEndOnTheTarget()
    {
        TRig rig(8, 6);
        rig.Change(ttCrossDissolve, 1500);
        QVERIFY(rig.Engine->Running());
        QVERIFY(rig.Timer->IsActive());
        QCOMPARE(rig.Host.LockCount, 1);
        QCOMPARE(rig.Engine->StartTick(), 5000u);
        // Each tick draws the step that the clock gave at the tick before.
        const std::uint32_t clockAtTick[] = {0, 1, 700, 1499, 1500};
        for (const std::uint32_t elapsed : clockAtTick) {
            rig.Now = 5000 + elapsed;
            QVERIFY(rig.Timer->Fire());
        }
        // A step is elapsed * 1024 / duration, rounded down: 1 ms gives 0, 700 ms gives 716800 /
        // 1500 = 477 and 1499 ms gives 1023. The tick at 1500 ms presents that 1023 and then the
        // target, without working out a new step. That is why 1023 stands twice and five ticks
        // make six frames.
        QCOMPARE(rig.PresentedSteps, (std::vector<int>{0, 0, 0, 477, 1023, 1023}));
        // The last step is not yet the target: 255 * 1023 / 1024 = 254.75 is cut to 254. The extra
        // frame at the end brings the full 255.
        QCOMPARE(rig.Host.Presented[4].Row(0)[0], std::uint8_t(254));
        QVERIFY(!rig.Engine->Running());
        QVERIFY(rig.Host.Presented.back().SamePixels(rig.New));
        QCOMPARE(rig.Host.LockCount, 0);
        QCOMPARE(rig.Host.Refreshes, 1);
        QVERIFY(!rig.Timer->IsActive());
        QVERIFY(rig.ImagesAreOnePixel());
        QVERIFY(!rig.Timer->Fire());
    }

    // Between runs the images are 1 x 1, but the next run of the same size
    // writes to the memory of the last one; a run of another size gets
    // images of its size, and the frames are right either way.
    void NextRunOfTheSameSizeReusesTheImages()
    {
        TRig rig(8, 6);
        rig.Change(ttCrossDissolve, 100);
        // The addresses are taken while the run is going, because its end puts images of 1 x 1 in
        // their place.
        const std::uint8_t *start = rig.Engine->StartImage().Bits();
        const std::uint8_t *frame = rig.Engine->FrameImage().Bits();
        rig.Now += 100;
        QVERIFY(rig.Timer->Fire());
        QVERIFY(!rig.Engine->Running());
        QVERIFY(rig.ImagesAreOnePixel());

        // Swapping the pictures makes leftovers visible: if the reused memory still held the first
        // run's pixels, the comparisons with Old and New below would fail.
        std::swap(rig.Old, rig.New);
        rig.Change(ttCrossDissolve, 100);
        QCOMPARE(rig.Engine->StartImage().Bits(), start);
        QCOMPARE(rig.Engine->FrameImage().Bits(), frame);
        QVERIFY(rig.Engine->StartImage().SamePixels(rig.Old));
        QVERIFY(rig.Engine->TargetImage().SamePixels(rig.New));
        rig.Now += 100;
        QVERIFY(rig.Timer->Fire());
        QVERIFY(rig.Host.Presented.back().SamePixels(rig.New));

        // The engine sizes its images by the view, so the host's width has to change together with
        // the two pictures.
        rig.Host.Width = 10;
        rig.Old.Resize(10, 6);
        rig.Old.Fill(0x123456);
        rig.New.Resize(10, 6);
        rig.New.Fill(0x654321);
        rig.Change(ttCrossDissolve, 100);
        QCOMPARE(rig.Engine->StartImage().Width(), 10);
        QCOMPARE(rig.Engine->FrameImage().Width(), 10);
        QVERIFY(rig.Engine->StartImage().SamePixels(rig.Old));
        rig.Now += 100;
        QVERIFY(rig.Timer->Fire());
        QVERIFY(rig.Host.Presented.back().SamePixels(rig.New));
        QVERIFY(rig.ImagesAreOnePixel());
    }

    // Memory reserved ahead leaves the engine idle; a run of that size then
    // runs as ever, and a reservation during a run leaves the run alone.
    void ReservedImagesLeaveTheEngineIdle()
    {
        TRig rig(8, 6);
        rig.Engine->ReserveImages(8, 6);
        QVERIFY(rig.ImagesAreOnePixel());
        QVERIFY(!rig.Engine->Running());
        QCOMPARE(rig.Timer->Starts, 0);
        QCOMPARE(rig.Host.Locks, 0);
        QCOMPARE(rig.Host.Renders, 0);
        rig.Change(ttCrossDissolve, 100);
        QVERIFY(rig.Engine->StartImage().SamePixels(rig.Old));
        QVERIFY(rig.Engine->TargetImage().SamePixels(rig.New));
        // A reservation of another size must not touch the images in use, so the frame width stays
        // 8 and the run still ends on its own target.
        rig.Engine->ReserveImages(10, 6);
        QCOMPARE(rig.Engine->FrameWidth(), 8);
        // With no time gone by, this tick presents step 0, which is the start image unchanged. The
        // tick after it finds the full 100 ms gone and ends the run.
        QVERIFY(rig.Timer->Fire());
        rig.Now += 100;
        QVERIFY(rig.Timer->Fire());
        QVERIFY(!rig.Engine->Running());
        QVERIFY(rig.Host.Presented.front().SamePixels(rig.Old));
        QVERIFY(rig.Host.Presented.back().SamePixels(rig.New));
        QVERIFY(rig.ImagesAreOnePixel());
        // The storage kept between runs goes when asked, and the next run
        // makes its own.
        QVERIFY(rig.Engine->KeptBytes() > 0);
        rig.Engine->ReleaseImages();
        QCOMPARE(rig.Engine->KeptBytes(), std::size_t(0));
        rig.Change(ttCrossDissolve, 100);
        QVERIFY(rig.Engine->TargetImage().SamePixels(rig.New));
        QVERIFY(rig.Engine->Running());
    }

    void NoneTakesNoLockAndStartsNoTimer()
    {
        TRig rig;
        rig.Change(ttNone, 1500);
        QVERIFY(!rig.Engine->Running());
        QCOMPARE(rig.Timer->Starts, 0);
        QCOMPARE(rig.Host.Locks, 0);
        // One render for the capture and one for the target: ttNone still prepares both images and
        // leaves out just the run.
        QCOMPARE(rig.Host.Renders, 2);
        // Prepared: the images keep their size until the next capture.
        QCOMPARE(rig.Engine->StartImage().Width(), 8);
    }

    void ACaptureCutsARunOff()
    {
        TRig rig(8, 6);
        rig.Change(ttFadeOut, 1500);
        rig.Timer->Fire();
        rig.Now += 300;
        rig.Timer->Fire();
        rig.Host.Width = 10;
        // Without a picture the host is filled with Colour, so the new capture can be told from
        // the one the run was started with.
        rig.Host.Showing = nullptr;
        rig.Host.Colour = 0x336699;
        CaptureTransitionStart(rig.Host, rig.Engine);
        QVERIFY(!rig.Engine->Running());
        QVERIFY(!rig.Timer->IsActive());
        QCOMPARE(rig.Host.LockCount, 0);
        QCOMPARE(rig.Host.Refreshes, 1);
        QCOMPARE(rig.Engine->FrameWidth(), 10);
        QCOMPARE(rig.Engine->StartImage().Width(), 10);
        // Row 5 is the last row, and byte 29 is the third byte of pixel 9, the last of 10 (3 * 9 +
        // 2). A pixel starts with the low byte of its colour, so the third is the high byte, 0x33.
        QCOMPARE(rig.Engine->StartImage().Row(5)[29], std::uint8_t(0x33));
        // The next change runs from the new capture.
        StartTransition(rig.Host, rig.Engine, ttCrossDissolve, 100);
        QVERIFY(rig.Engine->Running());
        QCOMPARE(rig.Host.LockCount, 1);
    }

    void AResizeCutsARunOff()
    {
        TRig rig;
        rig.Change(ttLeftRight1, 1500);
        rig.Timer->Fire();
        ViewResized(rig.Engine);
        QVERIFY(!rig.Engine->Running());
        QCOMPARE(rig.Host.LockCount, 0);
        QCOMPARE(rig.Host.Refreshes, 1);
        QVERIFY(rig.ImagesAreOnePixel());
        // An empty pointer is a valid argument, so a view can report a resize before it has an
        // engine.
        std::unique_ptr<TTransitionEngine> none;
        ViewResized(none);
    }

    void DurationBelowOneCountsAsOne_data()
    {
        QTest::addColumn<int>("duration");
        QTest::newRow("0") << 0;
        QTest::newRow("-40") << -40;
    }
    void DurationBelowOneCountsAsOne()
    {
        QFETCH(int, duration);
        TRig rig;
        rig.Change(ttCrossDissolve, duration);
        QCOMPARE(rig.Engine->Duration(), 1);
        rig.Timer->Fire();
        rig.Timer->Fire();
        QVERIFY(rig.Engine->Running());
        rig.Now += 1;
        rig.Timer->Fire();
        QVERIFY(!rig.Engine->Running());
        // The two ticks at 0 ms present step 0. The third finds 1 ms gone, which is the whole
        // duration, so it presents step 0 once more and then the target, with the step still at 0.
        QCOMPARE(rig.PresentedSteps, (std::vector<int>{0, 0, 0, 0}));
        QVERIFY(rig.Host.Presented.back().SamePixels(rig.New));
    }

    void TheClockMayWrap()
    {
        TRig rig;
        rig.Now = 0xFFFFFF00u;
        rig.Change(ttCrossDissolve, 1024);
        // The time gone by is an unsigned difference modulo 2^32, so it carries over the wrap:
        // 0x100 - 0xFFFFFF00 = 0x200, or 512. The duration of 1024 makes the step equal to the
        // milliseconds. Later, 0x300 - 0xFFFFFF00 = 0x400, or 1024, which ends the run.
        rig.Now = 0x100u; // 512 ms later
        rig.Timer->Fire();
        QCOMPARE(rig.Engine->Step(), 512);
        QVERIFY(rig.Engine->Running());
        rig.Now = 0x300u;
        rig.Timer->Fire();
        QVERIFY(!rig.Engine->Running());
    }

    void OnlyViewsOfTwoPixelsOrMoreAnimate_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("animates");
        QTest::newRow("1x1") << 1 << 1 << false;
        QTest::newRow("1x2") << 1 << 2 << true;
        QTest::newRow("2x1") << 2 << 1 << true;
    }
    void OnlyViewsOfTwoPixelsOrMoreAnimate()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, animates);
        TRig rig(width, height);
        rig.Change(ttRandomBoxes, 1500);
        // The limit is on the number of pixels and not on each side: 1 x 2 animates, 1 x 1 does
        // not. A view that does not animate gets neither a lock nor a timer.
        QCOMPARE(rig.Engine->Running(), animates);
        QCOMPARE(rig.Host.LockCount, animates ? 1 : 0);
        QCOMPARE(rig.Timer->IsActive(), animates);
    }

    void AZeroSizedViewDoesNothing()
    {
        TRecordingHost host;
        host.Width = 0;
        // Both calls get this pointer by reference. For a width of 0 they have to leave it empty,
        // and the start has to cope with an engine that was never made.
        std::unique_ptr<TTransitionEngine> engine;
        CaptureTransitionStart(host, engine);
        StartTransition(host, engine, ttCrossDissolve, 1500);
        QVERIFY(!engine);
        QCOMPARE(host.Renders, 0);
    }

    // After a run the images are 1 x 1; a start without a new capture must not
    // animate them, also on a view one pixel high whose height they match.
    void AStartWithoutACaptureDoesNotAnimate_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("8x6") << 8 << 6;
        QTest::newRow("5x1") << 5 << 1;
    }
    void AStartWithoutACaptureDoesNotAnimate()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        TRig rig(width, height);
        rig.Change(ttMoveLeftRight1, 10);
        rig.Timer->Fire();
        rig.Now += 10;
        rig.Timer->Fire();
        QVERIFY(!rig.Engine->Running());
        StartTransition(rig.Host, rig.Engine, ttMoveLeftRight1, 10);
        QVERIFY(!rig.Engine->Running());
        QCOMPARE(rig.Host.LockCount, 0);
        QVERIFY(!rig.Timer->IsActive());
    }

    void ASecondStartKeepsOneLock()
    {
        TRig rig;
        rig.Change(ttCrossDissolve, 1500);
        rig.Timer->Fire();
        // A start during a run takes over its lock instead of adding one, and begins again at step
        // 0. With a second lock, the single release at the end would leave the view locked.
        StartTransition(rig.Host, rig.Engine, ttCenter1, 1500);
        QVERIFY(rig.Engine->Running());
        QCOMPARE(rig.Host.LockCount, 1);
        QCOMPARE(rig.Engine->Step(), 0);
        // Without an effect the run still going ends instead of running on.
        StartTransition(rig.Host, rig.Engine, ttNone, 1500);
        QVERIFY(!rig.Engine->Running());
        QCOMPARE(rig.Host.LockCount, 0);
        QVERIFY(!rig.Timer->IsActive());
    }

    // Numbers outside the catalogue show the start image until the target.
    void OtherNumbersKeepTheStartImage_data()
    {
        QTest::addColumn<int>("effect");
        QTest::newRow("31") << 31;
        QTest::newRow("187") << 187;
        QTest::newRow("189") << 189;
        QTest::newRow("255") << 255;
    }
    void OtherNumbersKeepTheStartImage()
    {
        QFETCH(int, effect);
        TRig rig;
        rig.Change(static_cast<TTransitionType>(effect), 100);
        // The ticks come at 0, 50 and 100 ms. The third presents step 512, worked out at 50 ms,
        // and then the target, so three ticks make four frames.
        rig.Timer->Fire();
        rig.Now += 50;
        rig.Timer->Fire();
        rig.Now += 50;
        rig.Timer->Fire();
        QCOMPARE(rig.Host.Presented.size(), std::size_t(4));
        QVERIFY(rig.Host.Presented[0].SamePixels(rig.Old));
        QVERIFY(rig.Host.Presented[1].SamePixels(rig.Old));
        QVERIFY(rig.Host.Presented[2].SamePixels(rig.Old));
        QVERIFY(rig.Host.Presented[3].SamePixels(rig.New));
    }

    void PanZoomEndsOnTheViewsOwnDisplay()
    {
        TRig rig;
        rig.Change(ttPanZoom, 100);
        QCOMPARE(rig.Host.ZoomRects.size(), std::size_t(1));
        QCOMPARE(rig.Host.LockCount, 1); // ZoomToRect gave its own lock back
        QCOMPARE(rig.Host.Refreshes, 0);
        rig.Timer->Fire();
        rig.Now += 100;
        rig.Timer->Fire();
        QVERIFY(!rig.Engine->Running());
        // Empty rectangles: the frames show the start, and the target is not put on.
        QCOMPARE(rig.Host.Presented.size(), std::size_t(2));
        QVERIFY(rig.Host.Presented[1].SamePixels(rig.Old));
        // The last frame still shows the old picture, so it is this refresh that lets the view
        // draw its own display again.
        QCOMPARE(rig.Host.Refreshes, 1);
        QCOMPARE(rig.Host.LockCount, 0);
    }

    void PanZoomFitsACutRectangle()
    {
        TRig rig(20, 10);
        TBitmap24 picture(10, 10);
        picture.Fill(0x00FF00);
        rig.Host.BackgroundColour = 0x0000FF;
        rig.Host.Showing = &rig.Old;
        CaptureTransitionStart(rig.Host, rig.Engine);
        // (-5, 0, 5, 10) at both ends: cut to (0, 0, 5, 10), fitted to 10 x 20
        // scaled into height 10: 5 x 10, centred at x 7.
        rig.Engine->SetPanZoomRects({-5, 0, 5, 10}, {-5, 0, 5, 10});
        rig.Host.Showing = &picture;
        StartTransition(rig.Host, rig.Engine, ttPanZoom, 100);
        rig.Timer->Fire();
        const TBitmap24 &frame = rig.Host.Presented.front();
        for (int x = 0; x < 20; ++x) {
            const std::uint8_t *p = frame.Row(4) + 3 * x;
            // The spare width is 20 - 5 = 15, and half of it rounded down is 7, so the picture
            // covers columns 7 to 11 and the background fills both sides.
            const bool green = x >= 7 && x < 12;
            QCOMPARE(int(p[1]), green ? 0xFF : 0);
            QCOMPARE(int(p[0]), green ? 0 : 0xFF);
        }
    }

    void RandomEffectsCarryTheSharedGenerator()
    {
        TRig rig(64, 8);
        // The generator lives outside the engine, so the test sets the seed itself. A seed other
        // than 0 at the end shows that the run has drawn from the shared generator.
        SetRandomSeed(0);
        rig.Change(ttRandomPoints, 1024);
        rig.Timer->Fire();
        rig.Now += 512;
        rig.Timer->Fire();
        // The tick before this one worked out step 512 but still drew step 0; this third tick, at
        // the same clock time, draws it.
        rig.Timer->Fire();
        // 32768 * (512 / 180) / 1024 is 91.02, so 91 is expected.
        QCOMPARE(rig.Engine->RandomDone(), Nearest(double(64 * 512) * (512 / 180.0) / 1024.0));
        QVERIFY(RandomSeed() != 0);
    }

    void DestroyingTheEngineDuringARunTouchesNoView()
    {
        TRig rig;
        rig.Change(ttCrossDissolve, 1500);
        rig.Timer->Fire();
        // Destroying the engine is not the same as ending the run: the host must see no quiet
        // unlock and no refresh, so both counts have to stay as they were just before.
        const int unlocks = rig.Host.QuietUnlocks, refreshes = rig.Host.Refreshes;
        rig.Engine.reset();
        QCOMPARE(rig.Host.QuietUnlocks, unlocks);
        QCOMPARE(rig.Host.Refreshes, refreshes);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the .moc has to be included here, after
// the class definition that its code needs.
VURIDEV_TEST(TestTransitionEngine)

#include "TestTransitionEngine.moc"
