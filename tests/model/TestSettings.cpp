/*
 * Checks how a show's settings come together from the settings file beside the program, the folder
 * choice kept in the per-user store, and built-in defaults. A case writes the file, the stored
 * choice or both, calls Load and compares the fields of the returned model. The stored choice goes
 * before the file's folder, and a folder that cannot be used falls back to "Bilder" beside the
 * program or to the program's own folder. A series can override part of the result with a file of
 * its own. Further cases check that saving the choice leaves the settings file and its folder as
 * they were.
 */
#include "TestRegistry.h"
#include "model/Settings.h"
#include "model/pqDiashow.h"
#include "sys/Paths.h"
#include "sys/UserStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// Each case runs against its own program folder and its own per-user store,
// and points the documents folder into a temp folder through user-dirs.dirs.
class TestSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir *FProgram = nullptr;
    // Stands in for the user's documents folder; the key word "Eigene Bilder" and the stored
    // choice 1 are resolved inside it.
    QTemporaryDir *FDocuments = nullptr;
    // Names the per-user store of the running case. Load, StoreDirIndex and cleanup must use this
    // same key, or a case would read or leave behind another store.
    QString FKey;
    // Goes up with each init, and so for each data row too, which keeps a stored choice from
    // reaching the next run.
    int FRun = 0;

    QString Program(const QString &name = QString()) const
    {
        return name.isEmpty() ? FProgram->path() : FProgram->filePath(name);
    }
    // Opening for writing empties the file first, so a second call within one case replaces the
    // earlier settings. The file is closed when the function returns, before Load reads it.
    void WriteSettings(const QByteArray &content)
    {
        QFile file(Program(QStringLiteral("autorun.inf2")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Takes text and not a number, so that a case can store something unreadable such as "zwei".
    void StoreDirIndex(const QString &value)
    {
        QVERIFY(TUserStore(FKey).WriteString(QStringLiteral("Vuridev"), QStringLiteral("DirIndex"),
                                             value));
    }
    // Loads into a fresh model each time, so two calls in one case do not influence each other.
    // The folder choice comes back through the parameter.
    TPQDiashow Load(int &choice)
    {
        TPQDiashow model;
        LoadSettings(model, choice, Program(), FKey);
        return model;
    }

private Q_SLOTS:
    // QTest calls this before each test function and each of its data rows, and cleanup after it,
    // so the two temporary folders are made and deleted in pairs.
    void init()
    {
        FProgram = new QTemporaryDir;
        FDocuments = new QTemporaryDir;
        FKey = QStringLiteral("Software\\Brenk Software\\Vuridev Settings Test %1").arg(++FRun);
        // Qt looks up the documents folder in user-dirs.dirs at this place on Linux, so writing
        // the file here redirects it without touching the code under test.
        const QString config =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QDir().mkpath(config);
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // The entry has the form that Qt reads: the variable's name and an absolute path in double
        // quotes. The file is closed at the end of init, before the case begins.
        dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(FDocuments->path()) + "\"\n");
    }
    void cleanup()
    {
        // The file name is derived from FKey, so this must run while the key of the finished case
        // is still set.
        QFile::remove(TUserStore(FKey).FileName());
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                      QStringLiteral("/user-dirs.dirs"));
        delete FProgram;
        delete FDocuments;
    }

    void DefaultsWithBilderFolder()
    {
        QVERIFY(QDir(Program()).mkdir(QStringLiteral("Bilder")));
        // Starts from a value that is not expected, so the check for 0 at the end proves that
        // loading has set it.
        int choice = -5;
        const TPQDiashow model = Load(choice);
        QCOMPARE(model.PictureFolder, Program(QStringLiteral("Bilder")));
        QCOMPARE(model.TransitionIndex, 6);
        QCOMPARE(model.DisplaySeconds, 10);
        QCOMPARE(model.ZoomFilter, 1);
        QVERIFY(model.SoundFile.isEmpty());
        QCOMPARE(choice, 0);
    }

    void NoBilderGivesProgramFolder()
    {
        int choice = 0;
        const TPQDiashow model = Load(choice);
        QCOMPARE(model.PictureFolder, Program());
        // The folder is given without a trailing slash; paths are put together elsewhere by adding
        // one.
        QVERIFY(!model.PictureFolder.endsWith(QLatin1Char('/')));
    }

    void ValuesFromFile()
    {
        QTemporaryDir pictures;
        // The path goes in as file name bytes. The keys after it mix spellings on purpose: -1 is a
        // valid transition, 0x1E is 30, and the last key is in small letters with blanks round the
        // equals sign.
        WriteSettings("[Vuridev]\nBilderordner=" + QFile::encodeName(pictures.path()) +
                      "\nBilduebergang=-1\nBilddauer=0x1E\nSounddatei=Musik.mid\nZoomfilter=0\n"
                      "ausrichtung = 0\n");
        int choice = 0;
        const TPQDiashow model = Load(choice);
        QCOMPARE(model.PictureFolder, pictures.path());
        QCOMPARE(model.TransitionIndex, -1);
        QCOMPARE(model.DisplaySeconds, 30);
        QCOMPARE(model.SoundFile, QStringLiteral("Musik.mid"));
        QCOMPARE(model.ZoomFilter, 0);
        QCOMPARE(model.Orientation, 0);
    }

    void BadIntegersGiveDefaults()
    {
        // Words and an empty value are treated alike: each gives its own key's default, and one
        // bad line does not spoil the others.
        WriteSettings("[Vuridev]\nBilduebergang=x\nBilddauer=abc\nZoomfilter=\nAusrichtung=ja\n");
        int choice = 0;
        const TPQDiashow model = Load(choice);
        QCOMPARE(model.TransitionIndex, 6);
        QCOMPARE(model.DisplaySeconds, 10);
        QCOMPARE(model.ZoomFilter, 1);
        QCOMPARE(model.Orientation, 1);
    }

    // The keys of unattended shows: read as written, defaults where missing,
    // an unknown order or a resume flag other than 1 taking the default.
    void UnattendedShowKeys_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("resume");
        QTest::addColumn<QString>("autostart");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("hours");
        QTest::newRow("missing") << QByteArray() << int(TOrderKind::Name) << false << QString()
                                 << QString() << QString();
        // The blanks round "Am Meer" are trimmed, as the expected column shows.
        QTest::newRow("all set") << QByteArray(
                                        "Reihenfolge=Zufall\nFortsetzen=1\nAutostart= Am Meer \n"
                                        "Bildschirm=HDMI-1\nAnzeigezeiten=Mo-Fr 08:00-18:00\n")
                                 << int(TOrderKind::Shuffle) << true << QStringLiteral("Am Meer")
                                 << QStringLiteral("HDMI-1") << QStringLiteral("Mo-Fr 08:00-18:00");
        // Order words are matched without regard to case. The screen stays text even when it is a
        // number, so "2" is not converted here.
        QTest::newRow("date, screen number")
            << QByteArray("Reihenfolge=datum\nBildschirm=2\n") << int(TOrderKind::Date) << false
            << QString() << QStringLiteral("2") << QString();
        // The order words are German, so "Random" is unknown and gives the order by name. A resume
        // value of 2 does not count as on.
        QTest::newRow("out of range")
            << QByteArray("Reihenfolge=Random\nFortsetzen=2\n") << int(TOrderKind::Name) << false
            << QString() << QString() << QString();
    }
    void UnattendedShowKeys()
    {
        QFETCH(QByteArray, lines);
        // The header is put before each row's lines, so the row "missing" tests an empty section
        // and not a missing file.
        WriteSettings("[Vuridev]\n" + lines);
        int choice = 0;
        const TPQDiashow model = Load(choice);
        // The cast matches the column's type; QTEST compares with the current row's value in the
        // named column and needs the same type on both sides.
        QTEST(int(model.Order), "order");
        QTEST(model.Resume, "resume");
        QTEST(model.Autostart, "autostart");
        QTEST(model.Screen, "screen");
        QTEST(model.OpeningHours, "hours");
    }

    // The caption and the camera move: off by default, values outside the
    // key's range taking the default.
    void PictureTextAndMoveKeys_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("caption");
        QTest::addColumn<bool>("move");
        QTest::newRow("missing") << QByteArray() << 0 << false;
        // 3 is the highest caption value; the rows below show that 4 and -1 are not clamped to the
        // nearest end but give 0.
        QTest::newRow("both") << QByteArray("Bildtext=3\nKamerafahrt=1\n") << 3 << true;
        QTest::newRow("title only") << QByteArray("bildtext = 1\n") << 1 << false;
        QTest::newRow("date, hexadecimal") << QByteArray("Bildtext=0x2\n") << 2 << false;
        QTest::newRow("out of range") << QByteArray("Bildtext=4\nKamerafahrt=2\n") << 0 << false;
        QTest::newRow("negative, text")
            << QByteArray("Bildtext=-1\nKamerafahrt=ja\n") << 0 << false;
    }
    void PictureTextAndMoveKeys()
    {
        QFETCH(QByteArray, lines);
        WriteSettings("[Vuridev]\n" + lines);
        int choice = 0;
        const TPQDiashow model = Load(choice);
        QTEST(model.Caption, "caption");
        QTEST(model.CameraMove, "move");
    }

    // Clips: the whole clip, with its sound, and Live Photos' motion by
    // default; a limit below 0 or not a number plays the whole clip.
    void ClipKeys_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("live");
        QTest::newRow("missing") << QByteArray() << 0 << true << true;
        QTest::newRow("all set") << QByteArray("Videodauer=12\nVideoton=0\nLiveFotos=0\n") << 12
                                 << false << false;
        // A negative limit becomes 0, which stands for the whole clip, and does not reach the
        // player as a negative time.
        QTest::newRow("negative") << QByteArray("Videodauer=-5\n") << 0 << true << true;
        // "aus" and "nein" do not switch anything off: they are no numbers, so sound and motion
        // keep their default, which is on. The row above uses 0 for that.
        QTest::newRow("not numbers")
            << QByteArray("Videodauer=lang\nVideoton=aus\nLiveFotos=nein\n") << 0 << true << true;
    }
    void ClipKeys()
    {
        QFETCH(QByteArray, lines);
        WriteSettings("[Vuridev]\n" + lines);
        int choice = 0;
        const TPQDiashow model = Load(choice);
        QTEST(model.ClipSeconds, "seconds");
        QTEST(model.ClipSound, "sound");
        QTEST(model.LivePhotos, "live");
    }

    // A series' own file sets the keys it names over the settings file's;
    // values it cannot read take the key's default; music comes from the
    // series folder where the file lies there, else from the Sound folder.
    void SeriesSettingsOverride()
    {
        QTemporaryDir series;
        // Truncate replaces the earlier content, so each step below sees just the keys it has
        // written itself.
        const auto write = [&](const QByteArray &content) {
            QFile file(series.filePath(QStringLiteral("serie.inf2")));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(content);
        };
        // Each field differs from its built-in default: 8 against 10 seconds, -1 against 6, a
        // sound against none, date against name, resume on against off. That way a result shows
        // whether it was inherited or reset.
        const TShowSettings base{8, -1, QStringLiteral("Sommer.mid"), TOrderKind::Date, true};
        const auto same = [](const TShowSettings &a, const TShowSettings &b) {
            return a.DisplaySeconds == b.DisplaySeconds && a.TransitionIndex == b.TransitionIndex &&
                   a.SoundFile == b.SoundFile && a.Order == b.Order && a.Resume == b.Resume;
        };
        // No file has been written to the series folder yet, so the base comes back unchanged.
        QVERIFY(same(SeriesShowSettings(series.path(), base), base));

        write("[Vuridev]\nBilddauer=20\nReihenfolge=Zufall\nFarbe=rot\n");
        // Two keys are replaced, the three not named keep the base's values, and the unknown key
        // "Farbe" is passed over.
        QVERIFY(same(SeriesShowSettings(series.path(), base),
                     {20, -1, QStringLiteral("Sommer.mid"), TOrderKind::Shuffle, true}));

        // A key that is present but unreadable does not fall back to the base: the 8 seconds
        // become 10, not 8. The sound that climbs out of its folder is dropped, and the section
        // name is again matched without regard to case.
        write("[vuridev]\nBilddauer=lang\nBilduebergang=\nReihenfolge=bunt\nFortsetzen=ja\n"
              "Sounddatei=../../etc/passwd\n");
        QVERIFY(same(SeriesShowSettings(series.path(), base),
                     {10, 6, QString(), TOrderKind::Name, false}));

        QFile music(series.filePath(QStringLiteral("Meer.mp3")));
        // Opening creates the empty file; its presence in the series folder is what turns the
        // plain name into a full path.
        QVERIFY(music.open(QIODevice::WriteOnly));
        write("[Vuridev]\nSounddatei=Meer.mp3\n");
        QCOMPARE(SeriesShowSettings(series.path(), base).SoundFile,
                 series.filePath(QStringLiteral("Meer.mp3")));
        write("[Vuridev]\nSounddatei=Wellen.wav\n");
        // No such file lies beside the series, so the bare name is passed on, to be looked for in
        // the Sound folder later.
        QCOMPARE(SeriesShowSettings(series.path(), base).SoundFile, QStringLiteral("Wellen.wav"));
    }

    void NamedPipeReadsAsNoFile()
    {
        // A pipe without a writer in place of the file: read at once as a
        // missing file, where opening it would wait for good.
        QCOMPARE(
            ::mkfifo(QFile::encodeName(Program(QStringLiteral("autorun.inf2"))).constData(), 0600),
            0);
        int choice = 0;
        const TPQDiashow model = Load(choice);
        // The values are those of a missing file: the default transition and, as there is no
        // "Bilder", the program's own folder.
        QCOMPARE(model.TransitionIndex, 6);
        QCOMPARE(model.PictureFolder, Program());
    }

    void ZeroSecondsKept()
    {
        WriteSettings("[Vuridev]\nBilddauer=0\n");
        int choice = 0;
        // Zero is a number and must be kept as such; a test for "not set" by comparing with 0
        // would turn it into the default of 10.
        QCOMPARE(Load(choice).DisplaySeconds, 0);
    }

    void KeyWords()
    {
        // Both folders exist before either key word is tried, so a result can't come from the
        // fallback for a missing folder.
        QVERIFY(QDir(FDocuments->path()).mkdir(QStringLiteral("Eigene Bilder")));
        QVERIFY(QDir(Program()).mkdir(QStringLiteral("Bilder")));
        int choice = 0;
        WriteSettings("[Vuridev]\nBilderordner=Eigene Bilder\n");
        QCOMPARE(Load(choice).PictureFolder, FDocuments->filePath(QStringLiteral("Eigene Bilder")));
        // A key word in the file picks the folder but does not count as a stored choice, so the
        // number stays 0.
        QCOMPARE(choice, 0);
        // The doubled backslash is C++ spelling; the file holds "Programmordner\Bilder" with a
        // single one.
        WriteSettings("[Vuridev]\nBilderordner=Programmordner\\Bilder\n");
        QCOMPARE(Load(choice).PictureFolder, Program(QStringLiteral("Bilder")));
        QCOMPARE(choice, 0);
    }

    void KeyWordInOtherCaseIsAPath()
    {
        // "eigene bilder" is a relative folder path; it does not exist in the
        // current folder, so the fallback to Bilder beside the program applies.
        QVERIFY(QDir(FDocuments->path()).mkdir(QStringLiteral("Eigene Bilder")));
        QVERIFY(QDir(Program()).mkdir(QStringLiteral("Bilder")));
        WriteSettings("[Vuridev]\nBilderordner=eigene bilder\n");
        int choice = 0;
        QCOMPARE(Load(choice).PictureFolder, Program(QStringLiteral("Bilder")));
    }

    void StoredChoiceOverridesFile()
    {
        QTemporaryDir pictures;
        QVERIFY(QDir(FDocuments->path()).mkdir(QStringLiteral("Eigene Bilder")));
        WriteSettings("[Vuridev]\nBilderordner=" + QFile::encodeName(pictures.path()) + "\n");
        // 1 selects "Eigene Bilder" in the documents folder, even though the file names a folder
        // that exists.
        StoreDirIndex(QStringLiteral("1"));
        int choice = 0;
        QCOMPARE(Load(choice).PictureFolder, FDocuments->filePath(QStringLiteral("Eigene Bilder")));
        QCOMPARE(choice, 1);
    }

    void StoredChoiceWithMissingFolderFallsBack()
    {
        QTemporaryDir pictures;
        WriteSettings("[Vuridev]\nBilderordner=" + QFile::encodeName(pictures.path()) + "\n");
        StoreDirIndex(QStringLiteral("1"));
        int choice = 0;
        // The chosen folder is missing and so is "Bilder". The result is the program's folder and
        // not the one named in the file, because the stored choice has already set the file's
        // entry aside.
        QCOMPARE(Load(choice).PictureFolder, Program());
        // The fallback changes the folder for this run but not the choice, so the choice works
        // again once its folder is back.
        QCOMPARE(choice, 1);
        QVERIFY(QDir(Program()).mkdir(QStringLiteral("Bilder")));
        QCOMPARE(Load(choice).PictureFolder, Program(QStringLiteral("Bilder")));
        QCOMPARE(choice, 1);
    }

    void ProgramFolderChoice()
    {
        QTemporaryDir pictures;
        QVERIFY(QDir(Program()).mkdir(QStringLiteral("Bilder")));
        WriteSettings("[Vuridev]\nBilderordner=" + QFile::encodeName(pictures.path()) + "\n");
        // 2 selects "Bilder" beside the program, again ahead of the existing folder that the file
        // names.
        StoreDirIndex(QStringLiteral("2"));
        int choice = 0;
        QCOMPARE(Load(choice).PictureFolder, Program(QStringLiteral("Bilder")));
        QCOMPARE(choice, 2);
    }

    void ChoiceOutsideRangeActsLikeZeroAndIsKept()
    {
        QTemporaryDir pictures;
        WriteSettings("[Vuridev]\nBilderordner=" + QFile::encodeName(pictures.path()) + "\n");
        StoreDirIndex(QStringLiteral("7"));
        int choice = 0;
        // 7 is none of the known choices, so the file's folder applies as it does for 0.
        QCOMPARE(Load(choice).PictureFolder, pictures.path());
        QCOMPARE(choice, 7);
        // The number goes back into the store as it was read; limiting it to the known range on
        // loading would change the user's entry here.
        QVERIFY(SaveFolderChoice(choice, FKey));
        QCOMPARE(TUserStore(FKey).ReadString(QStringLiteral("Vuridev"), QStringLiteral("DirIndex")),
                 QStringLiteral("7"));
    }

    void StoredChoiceThatIsNoNumber()
    {
        StoreDirIndex(QStringLiteral("zwei"));
        // Text that is no number reads as 0, the same as no stored choice.
        QCOMPARE(ReadFolderChoice(FKey), 0);
    }

    void SaveWritesDecimalText()
    {
        QVERIFY(SaveFolderChoice(2, FKey));
        QFile file(TUserStore(FKey).FileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Looks at the raw file besides reading the value back, so that a change of format shows
        // even if reader and writer change together.
        const QByteArray content = file.readAll();
        QVERIFY2(content.contains("[Vuridev]") && content.contains("DirIndex=2"),
                 content.constData());
        QCOMPARE(ReadFolderChoice(FKey), 2);
    }

    void SettingsFileUntouchedAndReadOnlyFolderWorks()
    {
        QVERIFY(QDir(Program()).mkdir(QStringLiteral("Bilder")));
        const QByteArray content = "[Vuridev]\nBilddauer=3\n";
        WriteSettings(content);
        // The file can now be read but not written, and the folder, without its write bit, takes
        // no new entries. Loading and saving must do without either.
        QFile::setPermissions(Program(QStringLiteral("autorun.inf2")), QFileDevice::ReadOwner);
        QFile::setPermissions(Program(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QDateTime before = QFileInfo(Program(QStringLiteral("autorun.inf2"))).lastModified();
        int choice = 0;
        QCOMPARE(Load(choice).DisplaySeconds, 3);
        // The choice goes to the per-user store, so the read-only program folder does not stand in
        // its way.
        QVERIFY(SaveFolderChoice(choice, FKey));
        // The folder needs its write bit back, or the temporary folder could not be emptied and
        // removed in cleanup.
        QFile::setPermissions(Program(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        QFile file(Program(QStringLiteral("autorun.inf2")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        // Equal content is not enough: a rewrite with the same bytes would show in the time of
        // change.
        QCOMPARE(QFileInfo(file).lastModified(), before);
        QStringList entries = QDir(Program()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        entries.sort();
        // Nothing new may lie beside the program, such as a lock or temporary file. The capital
        // "B" sorts before the small "a" in plain code order.
        QCOMPARE(entries, QStringList({"Bilder", "autorun.inf2"}));
    }
};

VURIDEV_TEST(TestSettings)
#include "TestSettings.moc"
