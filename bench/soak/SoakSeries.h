#pragma once

// The series a soak run plays: pictures of mixed formats and sizes, all made
// by our own code or taken from what our own tools made.

#include <QString>

struct TSoakSeriesInputs
{
    // Camera-size pictures (6000 x 4000 JPEGs, large PNGs and TIFFs); else
    // pictures of a few hundred thousand pixels, for a brief run.
    bool CameraSize = true;
    // The sample picture folder the build draws (Bilder beside the program);
    // its series are copied in when it exists.
    QString SamplePictures;
    // The test fixtures: the raw file, GIFs, TIFFs, JPEG 2000, HD Photo.
    QString Fixtures;
};

// Fills folder (which must exist) with the series. Returns how many pictures
// it holds; 0 with *error set when a picture could not be written.
int MakeSoakSeries(const QString &folder, const TSoakSeriesInputs &inputs, QString *error);
