#pragma once

#include "view/PictureView.h"

// The main window's small preview: fits the whole picture into its area,
// enlarging or reducing, on the system's window colour.
class TPreviewView : public TPictureView
{
    Q_OBJECT
public:
    explicit TPreviewView(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    // The preview never grows, so a load decodes only for its own area.
    QSize DecodeAreaSize() const override;

private:
    void TakeWindowColour();
};
