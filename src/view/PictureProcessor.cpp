/*
 * Changes the view's held pixels in place and then hands the view the full size that now applies,
 * so that it refits and repaints. The view is told only after the pixel operation succeeded; a
 * failure returns false before that.
 */
#include "view/PictureProcessor.h"

#include "picture/geometry/Rotate.h"
#include "sys/Messages.h"
#include "view/PictureView.h"
#include "view/frmAdjust.h"

bool TPictureProcessor::Rotate(int angle)
{
    if (angle % 90 != 0)
        return false;
    if (!RotatePicture(FView.FPicture, angle))
        return false;
    // An odd number of quarter turns swaps width and height: 90 gives 1 and -90 gives -1, both
    // non-zero, while 180 gives 0 and keeps the size.
    const bool quarter = (angle / 90) % 2 != 0;
    FView.PictureChanged(quarter ? FView.FFullSize.transposed() : FView.FFullSize);
    return true;
}

bool TPictureProcessor::DoAdjustDialog(const std::vector<TAdjustKind> &pages)
{
    const TBitmap24 &picture = FView.FPicture;
    if (picture.Width() < 2 && picture.Height() < 2)
        return false;
    TfrmAdjust dialog(picture, pages, FView.window());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (dialog.CurrentPage() == TAdjustKind::Fft && !dialog.FftAvailable())
        return false; // the dialog said so while it was open
    if (Apply(dialog.Adjustment()))
        return true;
    ShowMessage(QStringLiteral("Die Farbanpassung konnte nicht ausgeführt werden."));
    return false;
}

bool TPictureProcessor::Apply(const TAdjustment &adjustment)
{
    if (FView.FPicture.IsEmpty())
        return false;
    if (!ApplyAdjustment(FView.FPicture, adjustment))
        return false;
    FView.PictureChanged(FView.FFullSize);
    return true;
}
