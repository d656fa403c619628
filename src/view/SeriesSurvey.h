#pragma once

#include "picture/read/DecodeTarget.h"
#include "picture/read/DecodedPicture.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

// A picture for the main window's preview, decoded on a worker exactly as
// the preview would decode it for the target given.
struct TPreviewPicture
{
    QString FileName; // the file decoded; empty when there was none to decode
    bool Loaded = false;
    std::shared_ptr<TDecodedPicture> Picture;
};

// What the main window shows of a series: its pictures and its preview.
struct TSeriesSurvey
{
    QStringList Pictures;
    QHash<QString, QString> Motions; // the Live Photos' clips by still
    // True when the preview is the logo of the program or picture folder
    // because the series has no pictures.
    bool LogoShown = false;
    TPreviewPicture Preview;
};

// Decodes fileName for target; Loaded false when it cannot be read. Touches
// the file: on a worker.
TPreviewPicture DecodePreview(const QString &fileName, const TDecodeTarget &target);

// The logo "_logo.jpg" of the picture folder, else of the program folder
// (programFolder with its trailing separator), decoded for target; FileName
// empty when neither is a file. On a worker.
TPreviewPicture DecodeLogo(const QString &pictureFolder, const QString &programFolder,
                           const TDecodeTarget &target);

// Scans the series in seriesFolder and decodes its preview: the first
// picture, or the picture folder's logo when that names no file; the logo
// (DecodeLogo) when the series has no pictures. On a worker.
TSeriesSurvey SurveySeries(const QString &seriesFolder, const QString &pictureFolder,
                           const QString &programFolder, const TDecodeTarget &target);
