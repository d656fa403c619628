/*
 * Exercises the picture adjustment dialog, first directly and then through a picture view's
 * processor. The direct tests build the dialog on a small generated picture, set an adjustment by
 * call or by slider, and compare the preview and the applied result with ApplyAdjustment or a
 * known pixel. The view tests need the dialog's answer queued before DoAdjustDialog is called,
 * because that call runs the dialog modally and returns only once it is closed.
 */
#include "TestRegistry.h"
#include "common/PictureSamples.h"
#include "view/PictureProcessor.h"
#include "view/PictureView.h"
#include "view/frmAdjust.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

// QTest stores column values as metatypes, so addColumn and QFETCH need TAdjustment to be one.
Q_DECLARE_METATYPE(TAdjustment)

namespace {

// Answers the next modal dialog: runs check on it, then presses OK or Cancel.
void AnswerAdjustDialog(bool ok, std::function<void(TfrmAdjust &)> check = {})
{
    // The zero timer fires inside the dialog's own event loop, after this function has returned.
    // That is why ok and check are captured by value.
    QTimer::singleShot(0, [ok, check] {
        auto *dialog = qobject_cast<TfrmAdjust *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        // A QVERIFY or QCOMPARE that fails in check returns from check only, so the button is
        // still pressed and the dialog closes.
        if (check)
            check(*dialog);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

} // namespace

class TestAdjustDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void OffersTheEightPagesInOrder()
    {
        const TBitmap24 picture = NumberedPicture(40, 30);
        TfrmAdjust dialog(picture, AllAdjustKinds());
        const QStringList titles{"Kontrast",  "HSV", "HSL",   "RGB",
                                 "Ausgleich", "FFT", "Gamma", "Schärfen"};
        QCOMPARE(dialog.PageCount(), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(dialog.PageAt(i), AllAdjustKinds()[i]);
            QCOMPARE(dialog.PageTitle(i), titles[i]);
        }
        QCOMPARE(dialog.CurrentPage(), TAdjustKind::ContrastBrightness);
    }

    void SizeFollowsTheScreen()
    {
        const TBitmap24 picture = NumberedPicture(40, 30);
        TfrmAdjust dialog(picture, AllAdjustKinds());
        const QScreen *screen = QGuiApplication::primaryScreen();
        // 96 dpi counts as scale 1. At 120 dpi the factor is 1.25 and the expected size is 670 x
        // 526.
        const double factor = screen->logicalDotsPerInch() / 96.0;
        QCOMPARE(dialog.width(), qRound(536 * factor));
        QCOMPARE(dialog.height(), qRound(421 * factor));
        QCOMPARE(dialog.geometry().center(), screen->availableGeometry().center());
        QVERIFY(dialog.isSizeGripEnabled());
        QVERIFY(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(dialog.windowFlags() & Qt::WindowSystemMenuHint);
    }

    void PreviewsAndAppliesEachPage_data()
    {
        QTest::addColumn<TAdjustment>("adjustment");
        // Each row must change the numbered picture, since the test also demands a preview that
        // differs from its source.
        QTest::newRow("contrast/brightness") << TAdjustment(TContrastBrightness{40, -20});
        QTest::newRow("hsv") << TAdjustment(THsvAdjust{90, 30, -10});
        QTest::newRow("hsl") << TAdjustment(THslAdjust{-60, -40, 25});
        QTest::newRow("rgb") << TAdjustment(TRgbAdjust{50, 0, -70});
        QTest::newRow("equalisation") << TAdjustment(TEqualize{30, 200});
        QTest::newRow("fft") << TAdjustment(TFftFilter{0, 40});
        QTest::newRow("gamma") << TAdjustment(TGamma{1.8});
        QTest::newRow("sharpen") << TAdjustment(TSharpen{150, 2.0});
    }
    void PreviewsAndAppliesEachPage()
    {
        QFETCH(TAdjustment, adjustment);
        const TBitmap24 picture = NumberedPicture(60, 45);
        TfrmAdjust dialog(picture, AllAdjustKinds());
        dialog.SetAdjustment(adjustment);
        QCOMPARE(dialog.CurrentPage(), KindOf(adjustment));
        QVERIFY(dialog.Adjustment() == adjustment);
        // Called directly so the result can be compared at once; after a slider move the preview
        // is waited for instead.
        dialog.UpdatePreview();
        // The preview is the page's result on the source copy.
        TBitmap24 expected = dialog.PreviewSource();
        QVERIFY(ApplyAdjustment(expected, adjustment));
        QVERIFY(dialog.PreviewResult().SamePixels(expected));
        // Without this, an adjustment that did nothing would pass the comparison above.
        QVERIFY(!dialog.PreviewResult().SamePixels(dialog.PreviewSource()));
        // OK's change is the page's function on the whole picture.
        TBitmap24 applied = picture;
        QVERIFY(dialog.ApplyTo(applied));
        TBitmap24 direct = picture;
        QVERIFY(ApplyAdjustment(direct, adjustment));
        QVERIFY(applied.SamePixels(direct));
    }

    void SlidersDriveThePreview()
    {
        const TBitmap24 picture = FilledPicture(20, 20, 0x404040);
        TfrmAdjust dialog(picture, AllAdjustKinds());
        QVERIFY(dialog.PreviewResult().SamePixels(dialog.PreviewSource()));
        // The slider is found by its object name, which therefore has to stay eBrightness.
        dialog.findChild<QSlider *>(QStringLiteral("eBrightness"))->setValue(50);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.PreviewResult().SamePixels(dialog.PreviewSource()), 1000);
        // Brightness 50 adds 128 to each channel: 0x40 + 0x80 = 0xC0.
        QCOMPARE(PixelAt(dialog.PreviewResult(), 0, 0), 0xC0C0C0u);
    }

    void OkAppliesToTheView()
    {
        TPictureView view;
        view.resize(50, 50);
        view.SetPicture(FilledPicture(20, 10, 0x808080));
        AnswerAdjustDialog(true, [](TfrmAdjust &dialog) {
            QCOMPARE(dialog.CurrentPage(), TAdjustKind::ContrastBrightness);
            dialog.SetAdjustment(TRgbAdjust{10, 20, 30});
        });
        QVERIFY(view.Processor().DoAdjustDialog());
        // Each channel starts at 128: 138, 148 and 158 are 0x8A, 0x94 and 0x9E.
        QCOMPARE(PixelAt(view.Picture(), 3, 3), 0x8A949Eu);
    }

    void CancelLeavesThePicture()
    {
        TPictureView view;
        view.resize(50, 50);
        const TBitmap24 picture = NumberedPicture(20, 10);
        view.SetPicture(picture);
        // A real change is pending when Cancel is pressed, so an unchanged picture shows that it
        // was dropped.
        AnswerAdjustDialog(false, [](TfrmAdjust &dialog) { dialog.SetAdjustment(TGamma{3.0}); });
        QVERIFY(!view.Processor().DoAdjustDialog());
        QVERIFY(view.Picture().SamePixels(picture));
    }

    void NoDialogForATinyPicture()
    {
        TPictureView view;
        view.SetPicture(FilledPicture(1, 1, 0x808080));
        // No dialog opens, so nothing waits for an answer.
        QVERIFY(!view.Processor().DoAdjustDialog());
        TPictureView empty;
        QVERIFY(!empty.Processor().DoAdjustDialog());
    }

    void FftPageSaysWhenThePictureIsTooLarge()
    {
        // One pixel over the limit in width alone is enough; the height of 3 does not make up for
        // it.
        const TBitmap24 picture = FilledPicture(FftMaxSide + 1, 3, 0x808080);
        TfrmAdjust dialog(picture, AllAdjustKinds());
        QVERIFY(!dialog.FftAvailable());
        dialog.SetAdjustment(TFftFilter{0, 20});
        TBitmap24 copy = picture;
        QVERIFY(!dialog.ApplyTo(copy));
        // The refusal belongs to the FFT page, not the dialog: with gamma chosen, the same picture
        // is accepted.
        dialog.SetAdjustment(TGamma{2.0});
        QVERIFY(dialog.ApplyTo(copy));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included after it.
VURIDEV_TEST(TestAdjustDialog)
#include "TestAdjustDialog.moc"
