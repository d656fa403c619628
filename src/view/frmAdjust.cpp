/*
 * Builds a dialog that tries one colour or filter adjustment at a time on a reduced copy of a
 * picture and then applies it to the full one. Each kind of adjustment has a tab, and its settings
 * live in slider and spin box pairs stored under a name; Adjustment and SetAdjustment translate
 * between those pairs and a TAdjustment. A changed value or tab starts a timer, which redraws the
 * preview from the untouched reduced copy. The constructor must have run on the picture before
 * ApplyTo is of use, since it decides there whether frequency filtering is allowed.
 */
#include "view/frmAdjust.h"

#include "picture/bitmap/Bitmap24Image.h"
#include "picture/resample/Resample.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Designed size of the dialog at 96 dots per inch.
constexpr int DesignWidth = 536;
constexpr int DesignHeight = 421;
// Area of each of the two pictures, in logical pixels.
constexpr int PreviewWidth = 240;
constexpr int PreviewHeight = 150;

QString TitleOf(TAdjustKind page)
{
    switch (page) {
    case TAdjustKind::ContrastBrightness:
        return QStringLiteral("Kontrast");
    case TAdjustKind::Hsv:
        return QStringLiteral("HSV");
    case TAdjustKind::Hsl:
        return QStringLiteral("HSL");
    case TAdjustKind::Rgb:
        return QStringLiteral("RGB");
    case TAdjustKind::Equalize:
        return QStringLiteral("Ausgleich");
    case TAdjustKind::Fft:
        return QStringLiteral("FFT");
    case TAdjustKind::Gamma:
        return QStringLiteral("Gamma");
    case TAdjustKind::Sharpen:
        return QStringLiteral("Schärfen");
    }
    return {};
}

// The ratio only changes how large the pixmap is shown: 480 pixels at ratio 2 take up 240 logical
// ones, so high-resolution screens get the full detail. An empty bitmap gives a null pixmap, which
// leaves the label blank.
QPixmap PixmapOf(const TBitmap24 &bitmap, double ratio)
{
    if (bitmap.IsEmpty())
        return {};
    QPixmap pixmap = QPixmap::fromImage(WrapAsImage(bitmap));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

TfrmAdjust::TfrmAdjust(const TBitmap24 &picture, const std::vector<TAdjustKind> &pages,
                       QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    // Repeated kinds are dropped and the order is kept. A page built twice would overwrite its own
    // entries in FControls, leaving the first tab's controls unread. FPages also has to match the
    // tabs index by index, which CurrentPage and SetCurrentPage rely on.
    for (TAdjustKind page : pages)
        if (std::find(FPages.begin(), FPages.end(), page) == FPages.end())
            FPages.push_back(page);
    setWindowTitle(QStringLiteral("Farbanpassung"));
    setSizeGripEnabled(true);
    // Measured on the full picture rather than the reduced copy, so the preview refuses the filter
    // in the same cases as ApplyTo does.
    FFftAvailable = picture.Width() <= FftMaxSide && picture.Height() <= FftMaxSide;

    // The preview works on a reduced copy, so that it follows the controls at once.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    // The box is in device pixels: at ratio 2 it is 480 by 300.
    const QSize box(static_cast<int>(PreviewWidth * ratio),
                    static_cast<int>(PreviewHeight * ratio));
    if (!picture.IsEmpty()) {
        // The smaller of the two ratios keeps the proportions, and the 1.0 keeps small pictures
        // from being enlarged. With a box of 240 by 150, a picture of 4800 by 2400 gives min(1,
        // 0.05, 0.0625) = 0.05 and so a copy of 240 by 120.
        FPreviewScale = std::min({1.0, static_cast<double>(box.width()) / picture.Width(),
                                  static_cast<double>(box.height()) / picture.Height()});
        // Very flat or narrow pictures would round to nothing: 10000 by 10 at scale 0.024 gives a
        // height of 0.24, which is raised to 1.
        const QSize size(
            std::max(1, static_cast<int>(std::lround(picture.Width() * FPreviewScale))),
            std::max(1, static_cast<int>(std::lround(picture.Height() * FPreviewScale))));
        FPreviewSource = ScaledAreaAverage(picture, size);
    }

    auto *layout = new QVBoxLayout(this);
    auto *pictures = new QHBoxLayout;
    const auto addPicture = [&](const QString &title, QLabel *&label) {
        auto *group = new QGroupBox(title, this);
        auto *groupLayout = new QVBoxLayout(group);
        label = new QLabel(group);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumSize(PreviewWidth, PreviewHeight);
        groupLayout->addWidget(label);
        pictures->addWidget(group);
    };
    addPicture(QStringLiteral("Original"), FSourceLabel);
    addPicture(QStringLiteral("Vorschau"), FPreviewLabel);
    FSourceLabel->setObjectName(QStringLiteral("imSource"));
    FPreviewLabel->setObjectName(QStringLiteral("imPreview"));
    FSourceLabel->setPixmap(PixmapOf(FPreviewSource, ratio));
    // The stretch of 1 gives the pictures the extra height when the dialog grows. The labels do
    // not scale their pixmaps, so the pictures themselves stay the same size.
    layout->addLayout(pictures, 1);

    FTabs = new QTabWidget(this);
    FTabs->setObjectName(QStringLiteral("pcPages"));
    for (TAdjustKind page : FPages)
        FTabs->addTab(BuildPage(page), TitleOf(page));
    FTabs->setCurrentIndex(0);
    layout->addWidget(FTabs);

    FNote = new QLabel(QStringLiteral("Das Bild ist für die Frequenzfilterung zu groß."), this);
    FNote->setVisible(false);
    layout->addWidget(FNote);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // With an interval of 0 the timer fires once the pending events are handled, so several
    // changes made in one go cost a single preview.
    FPreviewTimer.setSingleShot(true);
    FPreviewTimer.setInterval(0);
    connect(&FPreviewTimer, &QTimer::timeout, this, &TfrmAdjust::UpdatePreview);
    // Connected only after the tabs are filled, so that adding them schedules nothing; the first
    // preview is drawn directly at the end.
    connect(FTabs, &QTabWidget::currentChanged, this, &TfrmAdjust::SchedulePreview);

    // Designed at 96 dots per inch; larger type gets a larger dialog.
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // At 120 dots per inch the factor is 1.25 and the dialog becomes 670 by 526.
    const double factor = dpi / 96.0;
    resize(static_cast<int>(std::lround(DesignWidth * factor)),
           static_cast<int>(std::lround(DesignHeight * factor)));
    if (screen) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Needs the tabs, the note and both labels, so it stays behind their creation.
    UpdatePreview();
}

TfrmAdjust::~TfrmAdjust() = default;

QString TfrmAdjust::PageTitle(int index) const
{
    return FTabs->tabText(index);
}

// Returns a widget without a parent; addTab takes ownership of it. The names given here are the
// keys that Adjustment and SetAdjustment use, so a renamed control must be renamed there too.
QWidget *TfrmAdjust::BuildPage(TAdjustKind page)
{
    auto *widget = new QWidget;
    auto *form = new QFormLayout(widget);
    switch (page) {
    case TAdjustKind::ContrastBrightness:
        AddControl(form, "eContrast", QStringLiteral("Kontrast"), -100, 100, 0);
        AddControl(form, "eBrightness", QStringLiteral("Helligkeit"), -100, 100, 0);
        break;
    case TAdjustKind::Hsv:
        AddControl(form, "eHsvHue", QStringLiteral("Farbton"), -180, 180, 0);
        AddControl(form, "eHsvSaturation", QStringLiteral("Sättigung"), -100, 100, 0);
        AddControl(form, "eHsvValue", QStringLiteral("Hellwert"), -100, 100, 0);
        break;
    case TAdjustKind::Hsl:
        AddControl(form, "eHslHue", QStringLiteral("Farbton"), -180, 180, 0);
        AddControl(form, "eHslSaturation", QStringLiteral("Sättigung"), -100, 100, 0);
        AddControl(form, "eHslLuminosity", QStringLiteral("Helligkeit"), -100, 100, 0);
        break;
    case TAdjustKind::Rgb:
        AddControl(form, "eRed", QStringLiteral("Rot"), -255, 255, 0);
        AddControl(form, "eGreen", QStringLiteral("Grün"), -255, 255, 0);
        AddControl(form, "eBlue", QStringLiteral("Blau"), -255, 255, 0);
        break;
    case TAdjustKind::Equalize:
        AddControl(form, "eEqualizeLow", QStringLiteral("Untere Schwelle"), 0, 255, 0);
        AddControl(form, "eEqualizeHigh", QStringLiteral("Obere Schwelle"), 0, 255, 255);
        break;
    case TAdjustKind::Fft:
        AddControl(form, "eFftLowCut", QStringLiteral("Untere Grenzfrequenz (%)"), 0, 100, 0);
        AddControl(form, "eFftHighCut", QStringLiteral("Obere Grenzfrequenz (%)"), 0, 100, 100);
        break;
    case TAdjustKind::Gamma:
        AddControl(form, "eGamma", QStringLiteral("Gamma"), 0.1, 5.0, 1.0, 2);
        break;
    case TAdjustKind::Sharpen:
        AddControl(form, "eSharpenAmount", QStringLiteral("Stärke (%)"), 0, 500, 0);
        AddControl(form, "eSharpenRadius", QStringLiteral("Radius (Pixel)"), 0.3, 10.0, 1.0, 1);
        break;
    }
    return widget;
}

// Adds a slider and a spin box that show the same value. A slider holds whole numbers only, so it
// counts steps of 1/Scale: gamma with two decimals has Scale 100, a slider range of 10 to 500 and
// a start at 100. The spin box holds the value that is read later.
void TfrmAdjust::AddControl(QFormLayout *form, const QString &name, const QString &label,
                            double minimum, double maximum, double value, int decimals)
{
    TControl control;
    control.Scale = std::pow(10.0, decimals);
    auto *row = new QHBoxLayout;
    control.Slider = new QSlider(Qt::Horizontal);
    control.Slider->setObjectName(name);
    control.Slider->setRange(static_cast<int>(std::lround(minimum * control.Scale)),
                             static_cast<int>(std::lround(maximum * control.Scale)));
    // Rounded because a decimal fraction may fall just short of its step: 0.29 * 100 is slightly
    // below 29 and would be cut to 28.
    control.Slider->setValue(static_cast<int>(std::lround(value * control.Scale)));
    control.Box = new QDoubleSpinBox;
    control.Box->setObjectName(name + QStringLiteral("Value"));
    control.Box->setDecimals(decimals);
    control.Box->setRange(minimum, maximum);
    control.Box->setSingleStep(1.0 / control.Scale);
    control.Box->setValue(value);
    row->addWidget(control.Slider, 1);
    row->addWidget(control.Box);
    // The slider and the box get their parent here, through the form; the pointers in TControl do
    // not own them.
    form->addRow(label, row);
    const double scale = control.Scale;
    QSlider *slider = control.Slider;
    QDoubleSpinBox *box = control.Box;
    // Moving the slider to 250 at scale 100 sets the box to 2.50, whose handler finds the slider
    // already there and schedules the preview. The comparison in steps ends the exchange, and the
    // slider needs no scheduling of its own.
    connect(slider, &QSlider::valueChanged, this, [box, scale](int v) {
        if (std::lround(box->value() * scale) != v)
            box->setValue(v / scale);
    });
    connect(box, &QDoubleSpinBox::valueChanged, this, [this, slider, scale](double v) {
        const int steps = static_cast<int>(std::lround(v * scale));
        if (slider->value() != steps)
            slider->setValue(steps);
        SchedulePreview();
    });
    FControls[name] = control;
}

// An unknown name gives 0.0 without any warning, so a misspelled key looks like a control set to
// zero.
double TfrmAdjust::Value(const QString &name) const
{
    const auto it = FControls.find(name);
    return it == FControls.end() ? 0.0 : it->second.Box->value();
}

int TfrmAdjust::IntValue(const QString &name) const
{
    return static_cast<int>(std::lround(Value(name)));
}

// Names without a control are ignored. The spin box limits the value to its range and decimals, so
// a gamma of 7 becomes 5.0; its signal moves the slider along.
void TfrmAdjust::SetValue(const QString &name, double value)
{
    const auto it = FControls.find(name);
    if (it != FControls.end())
        it->second.Box->setValue(value);
}

// Without any page the tab index is -1 and contrast and brightness is reported; its missing
// controls then read as 0.
TAdjustKind TfrmAdjust::CurrentPage() const
{
    const int index = FTabs->currentIndex();
    return index >= 0 && index < PageCount() ? FPages[index] : TAdjustKind::ContrastBrightness;
}

void TfrmAdjust::SetCurrentPage(TAdjustKind page)
{
    const auto it = std::find(FPages.begin(), FPages.end(), page);
    if (it != FPages.end())
        FTabs->setCurrentIndex(static_cast<int>(it - FPages.begin()));
}

// Reads the visible page only; settings made on other tabs are kept in their controls but not
// combined with it.
TAdjustment TfrmAdjust::Adjustment() const
{
    switch (CurrentPage()) {
    case TAdjustKind::ContrastBrightness:
        return TContrastBrightness{IntValue("eContrast"), IntValue("eBrightness")};
    case TAdjustKind::Hsv:
        return THsvAdjust{IntValue("eHsvHue"), IntValue("eHsvSaturation"), IntValue("eHsvValue")};
    case TAdjustKind::Hsl:
        return THslAdjust{IntValue("eHslHue"), IntValue("eHslSaturation"),
                          IntValue("eHslLuminosity")};
    case TAdjustKind::Rgb:
        return TRgbAdjust{IntValue("eRed"), IntValue("eGreen"), IntValue("eBlue")};
    case TAdjustKind::Equalize:
        return TEqualize{IntValue("eEqualizeLow"), IntValue("eEqualizeHigh")};
    case TAdjustKind::Fft:
        return TFftFilter{IntValue("eFftLowCut"), IntValue("eFftHighCut")};
    case TAdjustKind::Gamma:
        return TGamma{Value("eGamma")};
    case TAdjustKind::Sharpen:
        return TSharpen{IntValue("eSharpenAmount"), Value("eSharpenRadius")};
    }
    return TContrastBrightness{};
}

// If the dialog was built without the matching page, the tab stays as it is and the values are
// dropped, as their controls do not exist. Other pages keep their values.
void TfrmAdjust::SetAdjustment(const TAdjustment &adjustment)
{
    SetCurrentPage(KindOf(adjustment));
    if (const auto *cb = std::get_if<TContrastBrightness>(&adjustment)) {
        SetValue("eContrast", cb->Contrast);
        SetValue("eBrightness", cb->Brightness);
    } else if (const auto *hsv = std::get_if<THsvAdjust>(&adjustment)) {
        SetValue("eHsvHue", hsv->Hue);
        SetValue("eHsvSaturation", hsv->Saturation);
        SetValue("eHsvValue", hsv->Value);
    } else if (const auto *hsl = std::get_if<THslAdjust>(&adjustment)) {
        SetValue("eHslHue", hsl->Hue);
        SetValue("eHslSaturation", hsl->Saturation);
        SetValue("eHslLuminosity", hsl->Luminosity);
    } else if (const auto *rgb = std::get_if<TRgbAdjust>(&adjustment)) {
        SetValue("eRed", rgb->Red);
        SetValue("eGreen", rgb->Green);
        SetValue("eBlue", rgb->Blue);
    } else if (const auto *eq = std::get_if<TEqualize>(&adjustment)) {
        SetValue("eEqualizeLow", eq->Low);
        SetValue("eEqualizeHigh", eq->High);
    } else if (const auto *fft = std::get_if<TFftFilter>(&adjustment)) {
        SetValue("eFftLowCut", fft->LowCut);
        SetValue("eFftHighCut", fft->HighCut);
    } else if (const auto *gamma = std::get_if<TGamma>(&adjustment)) {
        SetValue("eGamma", gamma->Gamma);
    } else if (const auto *sharpen = std::get_if<TSharpen>(&adjustment)) {
        SetValue("eSharpenAmount", sharpen->Amount);
        SetValue("eSharpenRadius", sharpen->Radius);
    }
}

// Starting a running timer only restarts it. The controls are read when it fires, so the preview
// shows the latest values.
void TfrmAdjust::SchedulePreview()
{
    FPreviewTimer.start();
}

void TfrmAdjust::UpdatePreview()
{
    // Cancels a scheduled run, which this one makes needless.
    FPreviewTimer.stop();
    // Starts afresh from the source each time; otherwise every change would add to the one before.
    FPreviewResult = FPreviewSource;
    const bool fftBlocked = CurrentPage() == TAdjustKind::Fft && !FFftAvailable;
    FNote->setVisible(fftBlocked);
    if (!fftBlocked)
        ApplyAdjustment(FPreviewResult, Adjustment(), FPreviewScale);
    const double ratio = FSourceLabel->devicePixelRatioF();
    FSourceLabel->setPixmap(PixmapOf(FPreviewSource, ratio));
    FPreviewLabel->setPixmap(PixmapOf(FPreviewResult, ratio));
}

// Returns false and leaves the picture untouched when the frequency page is open but was ruled out
// for the constructor's picture; the size is not measured again here. Otherwise the result is that
// of ApplyAdjustment.
bool TfrmAdjust::ApplyTo(TBitmap24 &picture) const
{
    if (CurrentPage() == TAdjustKind::Fft && !FFftAvailable)
        return false;
    return ApplyAdjustment(picture, Adjustment(), 1.0);
}
