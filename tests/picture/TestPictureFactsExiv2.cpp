/*
 * Checks ReadPictureFacts against Exiv2 as a second reader of the same fixture files. Each data
 * row names a file and the Exiv2 keys expected to supply its title and its date; an empty key
 * means that the fact must be absent. The test method reads the file both ways, and Exiv2Text
 * picks the XMP, IPTC or Exif container by the key's prefix and turns the value into a QString.
 * QtTest calls initTestCase before the rows run, so the XMP parser is ready for them.
 */
#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "picture/read/PictureFacts.h"

#include <QStringDecoder>
#include <QTest>
#include <exiv2/exiv2.hpp>

namespace {

QString Utf8OrLatin1(const std::string &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    // The assignment to a QString is what runs the decoder, so hasError() has an answer only after
    // it. A byte E9 followed by a space is not valid UTF-8 and comes back as the Latin-1 letter
    // U+00E9.
    return utf8.hasError() ? QString::fromLatin1(bytes.data(), qsizetype(bytes.size())) : text;
}

// What Exiv2 reads for key: a language alternative's x-default item, an Exif
// comment with its code applied, IPTC text in the character set Exiv2
// detects, other text as UTF-8 where it is valid, else Latin-1. Null when
// the file has no such field.
QString Exiv2Text(Exiv2::Image &image, const std::string &key)
{
    if (key.rfind("Xmp.", 0) == 0) {
        const auto it = image.xmpData().findKey(Exiv2::XmpKey(key));
        if (it == image.xmpData().end())
            return {};
        // Plain toString() on a language alternative would include the language qualifiers with
        // the text, so the x-default item is asked for by name.
        if (const auto *alternatives = dynamic_cast<const Exiv2::LangAltValue *>(&it->value()))
            return QString::fromStdString(alternatives->toString("x-default"));
        return QString::fromStdString(it->toString());
    }
    if (key.rfind("Iptc.", 0) == 0) {
        const auto it = image.iptcData().findKey(Exiv2::IptcKey(key));
        if (it == image.iptcData().end())
            return {};
        const char *charset = image.iptcData().detectCharset();
        const std::string bytes = it->toString();
        // detectCharset() can return null, from which no std::string may be built, so the pointer
        // is tested first; null falls to Latin-1.
        return charset && std::string(charset) == "UTF-8"
                   ? QString::fromStdString(bytes)
                   : QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    }
    const auto it = image.exifData().findKey(Exiv2::ExifKey(key));
    if (it == image.exifData().end())
        return {};
    // toString() on a comment can put the character set's name in front; comment() gives the text
    // alone.
    if (const auto *comment = dynamic_cast<const Exiv2::CommentValue *>(&it->value()))
        return QString::fromStdString(comment->comment());
    return Utf8OrLatin1(it->toString());
}

} // namespace

// The facts reader against Exiv2 on the fixtures: the title is the text
// Exiv2 reads from the source that ranks first, the date the one it reads
// for the date's source.
class TestPictureFactsExiv2 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    }

    void AgreesWithExiv2_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("titleKey");
        QTest::addColumn<QString>("dateKey");
        const QString original = QStringLiteral("Exif.Photo.DateTimeOriginal");
        const QString caption = QStringLiteral("Iptc.Application2.Caption");
        const QString description = QStringLiteral("Exif.Image.ImageDescription");
        auto row = [](const char *file, const QString &title, const QString &date) {
            QTest::newRow(file) << QString::fromLatin1(file) << title << date;
        };
        row("facts-xmp-title.jpg", QStringLiteral("Xmp.dc.title"), original);
        row("facts-xmp-description.jpg", QStringLiteral("Xmp.dc.description"), QString());
        row("facts-iptc-utf8.jpg", caption, original);
        row("facts-iptc-latin1.jpg", caption, QString());
        row("facts-description.jpg", description, QStringLiteral("Exif.Image.DateTime"));
        row("facts-usercomment-unicode.jpg", QStringLiteral("Exif.Photo.UserComment"), QString());
        row("facts-xmp-date.jpg", QString(), QStringLiteral("Xmp.exif.DateTimeOriginal"));
        row("facts-exif.png", description, original);
        row("facts-xmp.png", QStringLiteral("Xmp.dc.title"), QStringLiteral("Xmp.xmp.CreateDate"));
        row("facts-big-endian.tif", QStringLiteral("Xmp.dc.title"), original);
        row("facts-iptc.tif", caption, QString());
        row("facts-exif.webp", QStringLiteral("Xmp.dc.description"), original);
    }
    void AgreesWithExiv2()
    {
        QFETCH(QString, file);
        QFETCH(QString, titleKey);
        QFETCH(QString, dateKey);
        const TPictureFacts facts = ReadPictureFacts(Fixture(file));
        auto image = Exiv2::ImageFactory::open(Fixture(file).toStdString());
        QVERIFY(image.get());
        image->readMetadata();

        const QString title =
            titleKey.isEmpty() ? QString() : Exiv2Text(*image, titleKey.toStdString());
        // Without this check a wrong key or fixture would pass, since an empty title from Exiv2
        // equals a missing one from the reader.
        QVERIFY(titleKey.isEmpty() || !title.isEmpty());
        // Only Exiv2's text is trimmed here, so the reader has to drop the surrounding white space
        // itself.
        QCOMPARE(facts.Title, title.trimmed());

        if (dateKey.isEmpty()) {
            QVERIFY(!facts.Taken);
            return;
        }
        QVERIFY(facts.Taken);
        const QString date = Exiv2Text(*image, dateKey.toStdString());
        if (dateKey.startsWith(u"Xmp.")) {
            // XMP dates are ISO 8601 text already, so date, time and any offset are compared in
            // one go.
            QCOMPARE(facts.Taken->toString(Qt::ISODate), date);
            return;
        }
        QCOMPARE(facts.Taken->toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")), date);
        // Exif keeps the offset of the original date in a field of its own.
        const QString offset = dateKey == u"Exif.Photo.DateTimeOriginal"
                                   ? Exiv2Text(*image, "Exif.Photo.OffsetTimeOriginal")
                                   : Exiv2Text(*image, "Exif.Photo.OffsetTime");
        // Without an offset field the time must count as local; with one it must not.
        QCOMPARE(facts.Taken->timeSpec() == Qt::LocalTime, offset.isEmpty());
        // The last six characters of the ISO form are the offset, such as +02:00.
        if (!offset.isEmpty())
            QCOMPARE(facts.Taken->toString(Qt::ISODate).right(6), offset);
    }
};

VURIDEV_TEST(TestPictureFactsExiv2)
#include "TestPictureFactsExiv2.moc"
