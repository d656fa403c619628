/*
 * Finds out, without touching any widget, what a series holds and which picture stands for it.
 * SurveySeries lists the folder, picks the first picture or a logo, and has DecodePreview decode
 * it as a clip frame or as a picture. Results are returned by value.
 */
#include "view/SeriesSurvey.h"

#include "model/PictureFormats.h"
#include "model/pqDiashow.h"
#include "picture/read/PictureReader.h"
#include "sys/FileNames.h"
#include "sys/Paths.h"
#include "view/ClipPicture.h"

TPreviewPicture DecodePreview(const QString &fileName, const TDecodeTarget &target)
{
    TPreviewPicture preview;
    preview.FileName = fileName;
    // Made before decoding, so a failed decode still leaves a non-null Picture; only Loaded tells
    // whether it is usable.
    preview.Picture = std::make_shared<TDecodedPicture>();
    // A clip is previewed by a frame of it, marked as a clip.
    if (IsClipFile(fileName)) {
        preview.Loaded = DecodeClipPicture(fileName, target, *preview.Picture);
        return preview;
    }
    TPictureReader reader;
    preview.Loaded = reader.LoadFromFile(fileName, *preview.Picture, target.DrawSizeFunction(),
                                         target.Background);
    return preview;
}

TPreviewPicture DecodeLogo(const QString &pictureFolder, const QString &programFolder,
                           const TDecodeTarget &target)
{
    const QString inPictures = AddBackslash(pictureFolder) + QStringLiteral("_logo.jpg");
    const QString inProgram = programFolder + QStringLiteral("_logo.jpg");
    if (IsRegularFile(inPictures))
        return DecodePreview(inPictures, target);
    if (IsRegularFile(inProgram))
        return DecodePreview(inProgram, target);
    // FileName stays empty and Picture null.
    return {};
}

TSeriesSurvey SurveySeries(const QString &seriesFolder, const QString &pictureFolder,
                           const QString &programFolder, const TDecodeTarget &target)
{
    TSeriesSurvey survey;
    TSeriesItems items = ScanSeriesItems(seriesFolder);
    survey.Pictures = std::move(items.Pictures);
    survey.Motions = std::move(items.Motions);
    if (survey.Pictures.isEmpty()) {
        survey.LogoShown = true;
        survey.Preview = DecodeLogo(pictureFolder, programFolder, target);
        return survey;
    }
    QString candidate = AddBackslash(seriesFolder) + survey.Pictures.front();
    // A listed picture may be gone by now. LogoShown stays false here, since the series does have
    // pictures, and the program folder's logo is not tried.
    if (!IsRegularFile(candidate))
        candidate = AddBackslash(pictureFolder) + QStringLiteral("_logo.jpg");
    if (IsRegularFile(candidate))
        survey.Preview = DecodePreview(candidate, target);
    return survey;
}
