#pragma once

#include <QRect>
#include <QSize>

// Which way a view may scale a picture to fit its client area.
struct TFitSettings
{
    bool AutoShrink = false;  // shrink a picture that overflows
    bool AutoStretch = false; // enlarge a picture that fits
    bool AutoFit = false;     // both
};

// The camera move's zoom: how much its placement grows from one end of the
// move to the other. A picture decoded for the move is decoded that much
// larger than the filled size.
constexpr double CameraZoom = 1.1;

// Zoom in percent for a picture of pictureSize in a client area of clientSize
// (both in device pixels): the fit zoom when the settings allow it, else 100;
// never below 1.
double FitZoom(QSize pictureSize, QSize clientSize, const TFitSettings &settings);

// Where a picture of pictureSize drawn at zoom (percent) lies in the client
// area: centred in both directions when center is set, else at the top left.
// The size is rounded to whole pixels and is at least 1 x 1 for a picture
// that has pixels.
QRect PictureRectInView(QSize pictureSize, double zoom, QSize clientSize, bool center);

// Zoom and placement that make the picture rectangle rect (in picture pixels,
// of a picture of pictureSize) fill the client area, centred on it. Returns an
// empty rectangle when rect has no area.
QRect PictureRectForZoomRect(QSize pictureSize, const QRect &rect, QSize clientSize, double *zoom);
