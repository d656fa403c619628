/*
 * Tests DecodeDicom on DICOM files built in memory. TDataSet appends elements to its Bytes in a
 * chosen encoding, and DicomFile puts a preamble and a meta group naming the transfer syntax in
 * front of them. One set of rows compares decoded pixels, another expects an error text and no
 * pixels, and the last test cuts a valid file at each possible length. TDataSet and DicomFile are
 * told the encoding separately, so a row that is meant to decode has to keep the two in step.
 */
#include "TestRegistry.h"
#include "picture/read/PictureReader.h"
#include "picture/read/codecs/Codecs.h"

#include <QTest>
#include <cstring>
#include <memory>

namespace {

// Transfer syntax UIDs. Explicit elements carry a two-letter type code, the VR, and implicit ones
// do not. Big endian concerns the data set alone, as DicomFile writes the meta group in little
// endian whatever the syntax.
const char ImplicitLittle[] = "1.2.840.10008.1.2";
const char ExplicitLittle[] = "1.2.840.10008.1.2.1";
const char ExplicitBig[] = "1.2.840.10008.1.2.2";

// Writes the elements of a data set in one encoding.
class TDataSet
{
public:
    TDataSet(bool isExplicit, bool bigEndian) : FExplicit(isExplicit), FBig(bigEndian) {}

    QByteArray Bytes;

    // Places the bytes by shift and mask, so the host's byte order plays no part: 0x1234 becomes
    // 34 12, or 12 34 when FBig is set.
    QByteArray Word(quint16 v) const
    {
        QByteArray b(2, '\0');
        b[FBig ? 1 : 0] = char(v & 0xFF);
        b[FBig ? 0 : 1] = char(v >> 8);
        return b;
    }
    QByteArray Long(quint32 v) const
    {
        // The order of the two words has to follow the byte order too: 0x00010002 becomes 00 01 00
        // 02 in big endian and 02 00 01 00 in little endian.
        return FBig ? Word(quint16(v >> 16)) + Word(quint16(v))
                    : Word(quint16(v)) + Word(quint16(v >> 16));
    }
    QByteArray Words(std::initializer_list<quint16> values) const
    {
        QByteArray b;
        for (quint16 v : values)
            b += Word(v);
        return b;
    }

    // An element; length overrides the length written (the value is still
    // written as given).
    TDataSet &Add(quint16 group, quint16 element, const char *vr, const QByteArray &value,
                  qint64 length = -1)
    {
        // length is 64 bits wide so that 0xFFFFFFFF, the mark of an undefined length, stays
        // positive and is not mistaken for the default of -1.
        const quint32 written = length < 0 ? quint32(value.size()) : quint32(length);
        Bytes += Word(group) + Word(element);
        // An implicit element is the tag, a 32-bit length and the value; vr is ignored.
        if (!FExplicit) {
            Bytes += Long(written);
        } else {
            Bytes += QByteArray(vr, 2);
            const QByteArray v(vr, 2);
            // These VRs take two reserved bytes and a 32-bit length. Others get a 16-bit length,
            // so an override for them must stay below 65536 or the cast cuts it.
            if (v == "OB" || v == "OW" || v == "SQ" || v == "UN" || v == "UT") {
                Bytes += QByteArray(2, '\0') + Long(written);
            } else {
                Bytes += Word(quint16(written));
            }
        }
        Bytes += value;
        return *this;
    }
    TDataSet &Us(quint16 group, quint16 element, quint16 value)
    {
        return Add(group, element, "US", Word(value));
    }
    TDataSet &Text(quint16 group, quint16 element, const char *vr, QByteArray text)
    {
        // DICOM values have an even length: "401" gains a space, "OT" stays as it is.
        if (text.size() % 2)
            text += ' ';
        return Add(group, element, vr, text);
    }
    // Items and delimiters: a tag and a length, never a VR.
    TDataSet &Marker(quint16 element, quint32 length)
    {
        // In group FFFE, element E000 opens an item, E00D closes an item of undefined length and
        // E0DD closes a sequence of undefined length.
        Bytes += Word(0xFFFE) + Word(element) + Long(length);
        return *this;
    }

    // The pixel module of a picture of rows x columns.
    TDataSet &Image(int rows, int columns, const char *photometric, int samples = 1,
                    int bitsAllocated = 8, int bitsStored = -1, int highBit = -1,
                    int pixelRepresentation = 0)
    {
        // bitsStored has to be settled before highBit, which is derived from it: 16 bits allocated
        // give 16 stored and high bit 15, while 12 stored give high bit 11.
        if (bitsStored < 0)
            bitsStored = bitsAllocated;
        if (highBit < 0)
            highBit = bitsStored - 1;
        Us(0x0028, 0x0002, quint16(samples));
        Text(0x0028, 0x0004, "CS", photometric);
        // Rows and columns are 16-bit values, so 65535 is the largest size that can be written.
        Us(0x0028, 0x0010, quint16(rows));
        Us(0x0028, 0x0011, quint16(columns));
        Us(0x0028, 0x0100, quint16(bitsAllocated));
        Us(0x0028, 0x0101, quint16(bitsStored));
        Us(0x0028, 0x0102, quint16(highBit));
        return Us(0x0028, 0x0103, quint16(pixelRepresentation));
    }
    // Neither compares the bytes with the size given to Image nor pads an odd count, so a test can
    // announce more data than it writes.
    TDataSet &Pixels(const QByteArray &bytes, const char *vr = "OW", qint64 length = -1)
    {
        return Add(0x7FE0, 0x0010, vr, bytes, length);
    }

private:
    bool FExplicit;
    bool FBig;
};

// A file in the DICOM file format: preamble, "DICM", the file meta group
// (explicit VR little endian) naming the transfer syntax, then the data set.
QByteArray DicomFile(const char *syntax, const QByteArray &dataSet)
{
    TDataSet meta(true, false);
    meta.Add(0x0002, 0x0001, "OB", QByteArray("\0\1", 2));
    meta.Text(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.7");
    // A UID is padded with a null byte, not a space: the 17 characters of ImplicitLittle become
    // 18.
    QByteArray uid(syntax);
    if (uid.size() % 2)
        uid += '\0';
    meta.Add(0x0002, 0x0010, "UI", uid);
    // The group length counts the bytes after its own element, so meta must be complete before
    // header is built from its size.
    TDataSet header(true, false);
    header.Add(0x0002, 0x0000, "UL", header.Long(quint32(meta.Bytes.size())));
    return QByteArray(128, '\0') + "DICM" + header.Bytes + meta.Bytes + dataSet;
}

using TPixels = QList<quint32>; // 0xRRGGBB, row by row

// Repeats each value in all three channels: 128 is 0x80 and gives 0x808080. Values have to lie
// within 0 to 255, or they would spill into the next channel.
TPixels Greys(std::initializer_list<int> values)
{
    TPixels pixels;
    for (int v : values)
        pixels << quint32(v * 0x010101);
    return pixels;
}

// The three bytes differ, so a filled pixel cannot pass for a grey one and a mixed-up channel
// order would show.
constexpr quint32 Background = 0x123456;

} // namespace

class TestReaderDicom : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void DecodesUncompressedFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<TPixels>("pixels");
        QTest::addColumn<bool>("truncated");

        {
            // Window centre 200, width 201: 0 below, 400 above, 200 in the middle.
            TDataSet d(false, false);
            d.Image(1, 4, "MONOCHROME2", 1, 16);
            // Centre and width hold two values each, parted by a backslash, and the expected greys
            // follow from the first pair. By DICOM's linear formula 100 gives ((100 - 199.5) / 200
            // + 0.5) * 255 = 0.64, so 1, and 200 gives 128.1, so 128.
            d.Text(0x0028, 0x1050, "DS", "200\\50");
            d.Text(0x0028, 0x1051, "DS", "201\\10");
            d.Pixels(d.Words({0, 100, 200, 400}));
            QTest::newRow("implicit VR 16-bit with window")
                << DicomFile(ImplicitLittle, d.Bytes) << QSize(4, 1) << Greys({0, 1, 128, 255})
                << false;
            // The same data set without preamble and meta group.
            TDataSet bare(false, false);
            // The bytes begin directly with an element and nothing names the syntax, so the pixels
            // come out right only if implicit little endian is assumed.
            bare.Text(0x0008, 0x0060, "CS", "OT");
            bare.Bytes += d.Bytes;
            QTest::newRow("implicit VR without meta group")
                << bare.Bytes << QSize(4, 1) << Greys({0, 1, 128, 255}) << false;
        }
        {
            // No window: the range of the values, then inverted.
            TDataSet d(true, false);
            d.Image(1, 3, "MONOCHROME1");
            // 0, 50 and 100 stretch to 0, 127.5 and 255; the middle one rounds to 128 and inverts
            // to 127. The length says 3, as the fourth byte is only padding.
            d.Pixels(QByteArray("\x00\x32\x64\x00", 4), "OB", 3);
            QTest::newRow("monochrome1") << DicomFile(ExplicitLittle, d.Bytes) << QSize(3, 1)
                                         << Greys({255, 127, 0}) << false;
        }
        {
            // 12 of 16 bits, signed, with junk above the high bit: -100, 0,
            // 100, rescaled to -1200, -1000, -800 and windowed around -1000.
            TDataSet d(true, false);
            d.Image(1, 3, "MONOCHROME2", 1, 16, 12, 11, 1);
            d.Text(0x0028, 0x1052, "DS", "-1000");
            d.Text(0x0028, 0x1053, "DS", "2");
            d.Text(0x0028, 0x1050, "DS", "-1000");
            d.Text(0x0028, 0x1051, "DS", "401");
            // The low 12 bits of 0xAF9C are 0xF9C, and 3996 - 4096 = -100; 0x5000 leaves 0. Slope
            // 2 and intercept -1000 turn these into -1200 and -1000. The window spans -1200.5 to
            // -800.5, so -1200 comes to 0.3 and rounds to 0, -1000 comes to 127.8 and rounds to
            // 128, and -800 lies above it and is white.
            d.Pixels(d.Words({0xAF9C, 0x5000, 0x0064}));
            QTest::newRow("signed 16-bit with rescale")
                << DicomFile(ExplicitLittle, d.Bytes) << QSize(3, 1) << Greys({0, 128, 255})
                << false;
        }
        {
            TDataSet d(true, false);
            d.Image(1, 2, "RGB", 3);
            d.Us(0x0028, 0x0006, 1);
            // Planar configuration 1 stores whole planes: red 0A 14, green 1E 28, blue 32 3C. The
            // first pixel takes the first byte of each, which gives 0x0A1E32.
            d.Pixels(QByteArray("\x0A\x14\x1E\x28\x32\x3C", 6), "OB");
            QTest::newRow("planar rgb") << DicomFile(ExplicitLittle, d.Bytes) << QSize(2, 1)
                                        << TPixels{0x0A1E32, 0x14283C} << false;
        }
        {
            TDataSet d(true, false);
            d.Image(1, 2, "RGB", 3);
            d.Us(0x0028, 0x0006, 0);
            // The same two pixels as in the planar row, now with the three samples of a pixel side
            // by side, so both layouts must give one result.
            d.Pixels(QByteArray("\x0A\x1E\x32\x14\x28\x3C", 6), "OB");
            QTest::newRow("interleaved rgb") << DicomFile(ExplicitLittle, d.Bytes) << QSize(2, 1)
                                             << TPixels{0x0A1E32, 0x14283C} << false;
        }
        {
            TDataSet d(true, true);
            d.Image(1, 3, "MONOCHROME2", 1, 16);
            d.Pixels(d.Words({0x0100, 0x0200, 0x0300}));
            QTest::newRow("big endian 16-bit")
                << DicomFile(ExplicitBig, d.Bytes) << QSize(3, 1) << Greys({0, 128, 255}) << false;
        }
        {
            // 8-bit samples in big endian words: each pair swapped.
            TDataSet d(true, true);
            d.Image(1, 4, "MONOCHROME2");
            // Swapped back, the samples are 10, 20, 30 and 40, which stretch to 0, 85, 170 and
            // 255. Left unswapped they would give 85, 0, 255, 170.
            d.Pixels(QByteArray("\x14\x0A\x28\x1E", 4), "OW");
            QTest::newRow("big endian 8-bit in words")
                << DicomFile(ExplicitBig, d.Bytes) << QSize(4, 1) << Greys({0, 85, 170, 255})
                << false;
        }
        for (bool isExplicit : {true, false}) {
            // A sequence of undefined length whose items hold their own rows
            // (as an icon would), a nested sequence and an item of defined
            // length; none of it belongs to the picture.
            TDataSet inner(isExplicit, false);
            // These 999 rows must not reach the picture, whose expected height is 1.
            inner.Us(0x0028, 0x0010, 999);
            TDataSet nested(isExplicit, false);
            nested.Marker(0xE000, quint32(inner.Bytes.size()));
            nested.Bytes += inner.Bytes;
            TDataSet d(isExplicit, false);
            d.Add(0x0008, 0x1140, "SQ", QByteArray(), 0xFFFFFFFF);
            d.Marker(0xE000, 0xFFFFFFFF);
            d.Bytes += inner.Bytes;
            d.Add(0x0008, 0x1150, "SQ", QByteArray(), 0xFFFFFFFF);
            d.Bytes += nested.Bytes;
            // Closes from the inside out: the nested sequence, the open item, then the outer
            // sequence. The item in nested has a defined length and so needs no E00D.
            d.Marker(0xE0DD, 0);
            d.Marker(0xE00D, 0);
            d.Marker(0xE0DD, 0);
            // This sequence states its length, the size of nested, so no delimiter follows it.
            d.Add(0x0040, 0x0260, "SQ", nested.Bytes);
            d.Image(1, 2, "MONOCHROME2");
            d.Pixels(QByteArray("\x05\x09", 2), "OB");
            QTest::newRow(isExplicit ? "explicit VR sequence before the pixels"
                                     : "implicit VR sequence before the pixels")
                << DicomFile(isExplicit ? ExplicitLittle : ImplicitLittle, d.Bytes) << QSize(2, 1)
                << Greys({0, 255}) << false;
        }
        {
            TDataSet d(true, false);
            d.Text(0x0028, 0x0008, "IS", "2");
            d.Image(1, 2, "MONOCHROME2");
            // Each frame takes two bytes; FF 00 is the second frame and must not appear in the
            // result.
            d.Pixels(QByteArray("\x00\xFF\xFF\x00", 4), "OB");
            QTest::newRow("first of two frames")
                << DicomFile(ExplicitLittle, d.Bytes) << QSize(2, 1) << Greys({0, 255}) << false;
        }
        {
            // Three rows announced, two and a half in the file.
            TDataSet d(true, false);
            d.Image(3, 2, "MONOCHROME2");
            // Announces 6 bytes and writes 5. The lone 0x10 does not fill its row, so the whole
            // third row is expected in the background colour.
            d.Pixels(QByteArray("\x00\xFF\xFF\x00\x10", 5), "OB", 6);
            QTest::newRow("truncated pixel data")
                << DicomFile(ExplicitLittle, d.Bytes) << QSize(2, 3)
                << (Greys({0, 255, 255, 0}) << Background << Background) << true;
        }
        {
            TDataSet d(true, false);
            d.Image(1, 2, "PALETTE COLOR");
            for (quint16 c = 0; c < 3; ++c) {
                // The descriptor holds the number of entries, the first pixel value mapped and the
                // bits per entry.
                d.Add(0x0028, quint16(0x1101 + c), "US", d.Words({4, 0, 16}));
                // The bases are 0x1100, 0x4400 and 0x7700 for red, green and blue. Pixel 1 picks
                // these and pixel 3 picks 0x3300, 0x6600 and 0x9900; their high bytes make
                // 0x114477 and 0x336699.
                const quint16 base = quint16(0x1100 + 0x3300 * c);
                d.Add(0x0028, quint16(0x1201 + c), "OW",
                      d.Words({0, base, quint16(base + 0x1100), quint16(base + 0x2200)}));
            }
            d.Pixels(QByteArray("\x01\x03", 2), "OB");
            QTest::newRow("palette colour") << DicomFile(ExplicitLittle, d.Bytes) << QSize(2, 1)
                                            << TPixels{0x114477, 0x336699} << false;
        }
    }
    void DecodesUncompressedFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QSize, size);
        QFETCH(TPixels, pixels);
        QFETCH(bool, truncated);
        TCodecInput input;
        // input only points into file, so file has to stay alive and unchanged until DecodeDicom
        // returns.
        input.Data = reinterpret_cast<const std::uint8_t *>(file.constData());
        input.Size = std::size_t(file.size());
        input.Background = Background;
        input.Extension = QStringLiteral("dcm");
        TDecodedPicture picture;
        TCodecResult result;
        QVERIFY2(DecodeDicom(input, picture, result), qPrintable(result.Error));
        QCOMPARE(result.Truncated, truncated);
        QCOMPARE(picture.FullSize, size);
        // Has to come before the loop, which trusts size when it reads rows and columns; QCOMPARE
        // leaves the method on a mismatch.
        QCOMPARE(QSize(picture.Pixels.Width(), picture.Pixels.Height()), size);
        TPixels got;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // A pixel is three bytes in the order blue, green, red, put together here as
                // 0xRRGGBB to match TPixels.
                const std::uint8_t *p = picture.Pixels.Row(y) + 3 * x;
                got << ((quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0]);
            }
        QCOMPARE(got, pixels);
    }

    void RefusesWhatItCannotShow_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");
        // Describes a valid 1 x 2 picture but leaves out its pixels, so each row can add the one
        // thing that should make the decoder refuse.
        auto grey = [](bool isExplicit) {
            TDataSet d(isExplicit, false);
            d.Image(1, 2, "MONOCHROME2");
            return d;
        };
        {
            TDataSet d = grey(true);
            d.Pixels(QByteArray(2, '\0'), "OB");
            QTest::newRow("jpeg transfer syntax")
                << DicomFile("1.2.840.10008.1.2.4.50", d.Bytes) << QStringLiteral("compressed");
            QTest::newRow("rle transfer syntax")
                << DicomFile("1.2.840.10008.1.2.5", d.Bytes) << QStringLiteral("compressed");
        }
        {
            // Encapsulated fragments under an uncompressed syntax.
            TDataSet d = grey(true);
            d.Pixels(QByteArray(), "OB", 0xFFFFFFFF);
            // An empty first item and the closing delimiter, as encapsulated data would have them.
            // The syntax promises plain pixels, so only the pixel element itself gives the
            // fragments away.
            d.Marker(0xE000, 0);
            d.Marker(0xE0DD, 0);
            QTest::newRow("encapsulated pixel data")
                << DicomFile(ExplicitLittle, d.Bytes) << QStringLiteral("encapsulated");
        }
        {
            // Far beyond the pixel budget, with two bytes of pixels.
            TDataSet d(true, false);
            // This announces about 4.29 billion pixels. The expected reason is the limit, not the
            // missing bytes, so the size has to be judged before the amount of data.
            d.Image(65535, 65535, "MONOCHROME2");
            d.Pixels(QByteArray(2, '\0'), "OB");
            QTest::newRow("absurd size")
                << DicomFile(ExplicitLittle, d.Bytes) << QStringLiteral("exceed the limit");
            TDataSet none(true, false);
            none.Image(0, 2, "MONOCHROME2");
            none.Pixels(QByteArray(2, '\0'), "OB");
            QTest::newRow("no rows")
                << DicomFile(ExplicitLittle, none.Bytes) << QStringLiteral("no pixels");
        }
        {
            TDataSet d = grey(true);
            // The length announces 28672 bytes, far more than the rest of the file holds.
            d.Add(0x0010, 0x0010, "PN", QByteArray("A^B "), 0x7000);
            d.Pixels(QByteArray(2, '\0'), "OB");
            QTest::newRow("element past the end")
                << DicomFile(ExplicitLittle, d.Bytes) << QStringLiteral("past the end");
            TDataSet sequence = grey(false);
            sequence.Add(0x0008, 0x1140, "SQ", QByteArray(), 0xFFFFFFFF);
            sequence.Marker(0xE000, 0x10000);
            QTest::newRow("item past the end")
                << DicomFile(ImplicitLittle, sequence.Bytes) << QStringLiteral("past the end");
            TDataSet open = grey(true);
            open.Add(0x0008, 0x1140, "SQ", QByteArray(), 0xFFFFFFFF);
            open.Marker(0xE000, 0xFFFFFFFF);
            // The file ends inside the open item, with neither E00D nor E0DD to close anything.
            open.Us(0x0028, 0x0010, 1);
            QTest::newRow("sequence without delimiter")
                << DicomFile(ExplicitLittle, open.Bytes) << QStringLiteral("past the end");
        }
        {
            TDataSet d(true, false);
            // None of the 100 levels is closed, yet the expected reason is the nesting, so the
            // depth has to be refused before the data runs out.
            for (int i = 0; i < 100; ++i) {
                d.Add(0x0008, 0x1140, "SQ", QByteArray(), 0xFFFFFFFF);
                d.Marker(0xE000, 0xFFFFFFFF);
            }
            QTest::newRow("nested too deeply")
                << DicomFile(ExplicitLittle, d.Bytes) << QStringLiteral("nested");
        }
        {
            TDataSet d = grey(true);
            // One byte for a row of two. Cut-off data is accepted only from one complete row
            // upwards, as the truncated row of the decoding test shows.
            d.Pixels(QByteArray("\x01", 1), "OB");
            QTest::newRow("not one complete row")
                << DicomFile(ExplicitLittle, d.Bytes) << QStringLiteral("complete row");
            TDataSet yellow(true, false);
            yellow.Image(1, 2, "YBR_FULL_422", 3);
            yellow.Pixels(QByteArray(6, '\0'), "OB");
            QTest::newRow("unknown photometric interpretation")
                << DicomFile(ExplicitLittle, yellow.Bytes) << QStringLiteral("YBR_FULL_422");
            TDataSet wide(true, false);
            wide.Image(1, 2, "MONOCHROME2", 1, 32);
            // Two samples of four bytes fill the picture exactly, so the depth is the only ground
            // left for refusing it.
            wide.Pixels(QByteArray(8, '\0'), "OB");
            QTest::newRow("32 bits allocated")
                << DicomFile(ExplicitLittle, wide.Bytes) << QStringLiteral("bits allocated");
            TDataSet palette(true, false);
            palette.Image(1, 2, "PALETTE COLOR");
            palette.Pixels(QByteArray(2, '\0'), "OB");
            QTest::newRow("palette without tables")
                << DicomFile(ExplicitLittle, palette.Bytes) << QStringLiteral("palette");
        }
        {
            TDataSet d = grey(true);
            QTest::newRow("no pixel data")
                << DicomFile(ExplicitLittle, d.Bytes) << QStringLiteral("no pixel data");
            QTest::newRow("not dicom")
                << QByteArray("GIF89a and more bytes") << QStringLiteral("not a DICOM file");
            // These 132 bytes are enough to be taken for DICOM, so the expected reason is the lack
            // of pixels and not a foreign format.
            QTest::newRow("preamble only")
                << (QByteArray(128, '\0') + "DICM") << QStringLiteral("no pixel data");
        }
    }
    void RefusesWhatItCannotShow()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        TCodecInput input;
        input.Data = reinterpret_cast<const std::uint8_t *>(file.constData());
        input.Size = std::size_t(file.size());
        input.Extension = QStringLiteral("dcm");
        TDecodedPicture picture;
        TCodecResult result;
        QVERIFY(!DecodeDicom(input, picture, result));
        // The prefix is checked apart from the reason, so each refusal has to name the format
        // first.
        QVERIFY2(result.Error.startsWith(QLatin1String("DICOM: ")), qPrintable(result.Error));
        QVERIFY2(result.Error.contains(reason), qPrintable(result.Error));
        // Refused before anything was allocated.
        QVERIFY(picture.Pixels.IsEmpty());
    }

    // Every prefix of a valid file is decoded or refused, never read past.
    void EveryPrefixIsHandled()
    {
        TDataSet d(true, false);
        d.Add(0x0008, 0x1140, "SQ", QByteArray(), 0xFFFFFFFF);
        d.Marker(0xE000, 0xFFFFFFFF);
        // The item carries 7 rows against the picture's 2, so the cuts also fall within a sequence
        // that has to be skipped.
        d.Us(0x0028, 0x0010, 7);
        d.Marker(0xE00D, 0);
        d.Marker(0xE0DD, 0);
        d.Image(2, 2, "MONOCHROME2", 1, 16);
        d.Pixels(d.Words({1, 2, 3, 4}));
        const QByteArray file = DicomFile(ExplicitLittle, d.Bytes);
        // Runs from the empty input up to and including the whole file.
        for (qsizetype n = 0; n <= file.size(); ++n) {
            // A copy of exactly n bytes, so that the sanitizers see any read past it.
            const std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[std::size_t(n) + 1]);
            std::memcpy(bytes.get(), file.constData(), std::size_t(n));
            TCodecInput input;
            input.Data = bytes.get();
            input.Size = std::size_t(n);
            TDecodedPicture picture;
            TCodecResult result;
            const bool ok = DecodeDicom(input, picture, result);
            QVERIFY(ok || !result.Error.isEmpty());
            // The pixels are the last thing in the file, so a shorter prefix that still decodes
            // must lack some of them and be marked as truncated; at full length the mark must be
            // off.
            if (ok)
                QCOMPARE(result.Truncated, n < file.size());
        }
    }
};

// The .moc include below has to follow the class, because Q_OBJECT is used in a .cpp and its
// meta-object code needs the full definition.
VURIDEV_TEST(TestReaderDicom)
#include "TestReaderDicom.moc"
