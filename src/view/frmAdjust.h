#pragma once

#include "picture/bitmap/Bitmap24.h"
#include "picture/colour/Adjustment.h"

#include <QDialog>
#include <QTimer>
#include <map>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QSlider;
class QTabWidget;

// The colour adjustment dialog: one tab per offered page, the source picture
// beside a live preview of the active page's result, OK and Cancel. The
// dialog only chooses; ApplyTo makes the change.
class TfrmAdjust : public QDialog
{
    Q_OBJECT
public:
    TfrmAdjust(const TBitmap24 &picture, const std::vector<TAdjustKind> &pages,
               QWidget *parent = nullptr);
    ~TfrmAdjust() override;

    int PageCount() const { return static_cast<int>(FPages.size()); }
    TAdjustKind PageAt(int index) const { return FPages.at(index); }
    QString PageTitle(int index) const;
    TAdjustKind CurrentPage() const;
    // Makes page active when it is offered.
    void SetCurrentPage(TAdjustKind page);

    // The active page's adjustment as its controls stand.
    TAdjustment Adjustment() const;
    // Sets the controls of adjustment's page and makes that page active.
    void SetAdjustment(const TAdjustment &adjustment);

    // The reduced copy of the picture shown as the source, and the preview
    // of the active page's result on it, as last drawn.
    const TBitmap24 &PreviewSource() const { return FPreviewSource; }
    const TBitmap24 &PreviewResult() const { return FPreviewResult; }
    // Redraws the preview now (the controls' changes do it on the next turn
    // of the event loop).
    void UpdatePreview();

    // False when the picture is too large for the frequency filter page.
    bool FftAvailable() const { return FFftAvailable; }
    // Applies the chosen adjustment to picture; false (picture unchanged) when
    // it cannot be made.
    bool ApplyTo(TBitmap24 &picture) const;

private:
    struct TControl
    {
        QSlider *Slider = nullptr;
        QDoubleSpinBox *Box = nullptr;
        double Scale = 1.0; // slider steps per unit
    };
    QWidget *BuildPage(TAdjustKind page);
    void AddControl(class QFormLayout *form, const QString &name, const QString &label,
                    double minimum, double maximum, double value, int decimals = 0);
    double Value(const QString &name) const;
    int IntValue(const QString &name) const;
    void SetValue(const QString &name, double value);
    void SchedulePreview();

    std::vector<TAdjustKind> FPages;
    std::map<QString, TControl> FControls;
    QTabWidget *FTabs = nullptr;
    QLabel *FSourceLabel = nullptr;
    QLabel *FPreviewLabel = nullptr;
    QLabel *FNote = nullptr;
    TBitmap24 FPreviewSource;
    TBitmap24 FPreviewResult;
    double FPreviewScale = 1.0;
    bool FFftAvailable = true;
    QTimer FPreviewTimer;
};
