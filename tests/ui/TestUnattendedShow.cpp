#include "TestRegistry.h"
#include "common/Fixtures.h"
#include "common/ShowGlobals.h"
#include "model/ResumeMarks.h"
#include "model/pqDiashow.h"
#include "sys/Messages.h"
#include "sys/PQProg.h"
#include "sys/TickClock.h"
#include "sys/UserStore.h"
#include "ui/fShow.h"
#include "view/PictureView.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QTest>
#include <set>
#include <vector>

// A show that runs without a person at the keyboard: the order of its
// series and the place it goes on from after the program ended.
class TestUnattendedShow : public QObject
{
    Q_OBJECT

    TShowGlobals FShow;
    std::uint32_t FTicks = 0;

    void MakeSeries(int count)
    {
        FShow.Model.SeriesFolder = FShow.Folder->path();
        FShow.Model.Pictures.clear();
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Bild%1.png").arg(i + 1);
            QImage image(16, 12, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 47) % 360, 255, 220));
            QVERIFY(image.save(FShow.Folder->filePath(name)));
            FShow.Model.Pictures << name;
        }
    }
    // The pictures a show displays: its first and then `steps` changes on.
    static std::vector<int> Shown(TfrmShow &show, int steps)
    {
        std::vector<int> shown{CurrentIndex};
        for (int i = 0; i < steps; ++i) {
            show.NextPicture();
            shown.push_back(CurrentIndex);
        }
        return shown;
    }

private Q_SLOTS:
    void init()
    {
        // A store of this test's own, empty at each start.
        FShow.SetUp(
            TVersionRecord{std::nullopt, QStringLiteral("Vuridev Unattended Test"), std::nullopt});
        QFile::remove(TUserStore(FShow.Prog.RegistryKey).FileName());
        FTicks = 1000;
        SetTickSource([this] { return FTicks; });
    }
    void cleanup()
    {
        SetTickSource(nullptr);
        QFile::remove(TUserStore(FShow.Prog.RegistryKey).FileName());
        FShow.TearDown();
    }

    // Shuffled: every picture once per round, no picture twice in a row,
    // and stepping back retraces what was shown.
    void ShuffledShowStepsBackThroughWhatItShowed()
    {
        MakeSeries(5);
        FShow.Model.Order = TOrderKind::Shuffle;
        TfrmShow show;
        show.StartShow();
        const std::vector<int> shown = Shown(show, 20);
        std::set<std::vector<int>> rounds;
        for (int round = 0; round < 4; ++round) {
            const std::vector<int> dealt(shown.begin() + 5 * round, shown.begin() + 5 * round + 5);
            QCOMPARE(std::set<int>(dealt.begin(), dealt.end()).size(), std::size_t(5));
            rounds.insert(dealt);
        }
        // A new order each round (four equal rounds of five: about one in
        // 1.7 million).
        QVERIFY(rounds.size() > 1);
        for (std::size_t i = 1; i < shown.size(); ++i)
            QVERIFY(shown[i] != shown[i - 1]);
        for (int i = 19; i >= 8; --i) {
            show.PreviousPicture();
            QCOMPARE(CurrentIndex, shown[std::size_t(i)]);
        }
        show.close();
    }

    // By date: the oldest first, whatever the names say.
    void DateOrderShowsTheOldestFirst()
    {
        MakeSeries(3);
        const QDateTime base(QDate(2024, 7, 14), QTime(15, 32));
        for (auto [index, days] : {std::pair{1, 3}, std::pair{2, 1}, std::pair{3, 2}}) {
            QFile file(FShow.Folder->filePath(QStringLiteral("Bild%1.png").arg(index)));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(base.addDays(days), QFileDevice::FileModificationTime));
        }
        FShow.Model.Order = TOrderKind::Date;
        TfrmShow show;
        show.StartShow();
        QCOMPARE(Shown(show, 3), (std::vector<int>{2, 3, 1, 2}));
        show.close();
    }

    // The date taken comes from the pictures' own data where they have one
    // (instants compared in UTC), else from the file's time.
    void DateOrderReadsTheDateTaken()
    {
        FShow.Model.SeriesFolder = FShow.Folder->path();
        const QList<std::pair<QString, QString>> files = {
            {QStringLiteral("facts-xmp-title.jpg"), QStringLiteral("1.jpg")},   // 2024-07-14
            {QStringLiteral("facts-xmp-date.jpg"), QStringLiteral("2.jpg")},    // 2024-01-01 UTC
            {QStringLiteral("facts-placeholder.jpg"), QStringLiteral("3.jpg")}, // file: 2020
            {QStringLiteral("facts-exif.png"), QStringLiteral("4.png")}};       // 2021-03-04
        for (const auto &[fixture, name] : files) {
            QVERIFY(QFile::copy(Fixture(fixture), FShow.Folder->filePath(name)));
            FShow.Model.Pictures << name;
        }
        QFile undated(FShow.Folder->filePath(QStringLiteral("3.jpg")));
        QVERIFY(undated.open(QIODevice::ReadWrite));
        QVERIFY(undated.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(12, 0)),
                                    QFileDevice::FileModificationTime));
        FShow.Model.Order = TOrderKind::Date;
        TfrmShow show;
        show.StartShow();
        QCOMPARE(Shown(show, 3), (std::vector<int>{3, 4, 2, 1}));
        show.close();
    }

    // A series shown again goes on at the picture where it was left, in the
    // same shuffled round; a show without the setting starts afresh.
    void SeriesShownAgainGoesOnWhereItWasLeft()
    {
        MakeSeries(6);
        FShow.Model.Order = TOrderKind::Shuffle;
        FShow.Model.Resume = true;
        std::vector<int> first;
        {
            TfrmShow show;
            show.StartShow();
            first = Shown(show, 3);
            show.close();
        }
        // The rest of the round, as the first show would have gone on.
        std::vector<int> again;
        {
            TfrmShow show;
            show.StartShow();
            QCOMPARE(CurrentIndex, first.back());
            again = Shown(show, 2);
            show.close();
        }
        QCOMPARE(std::set<int>({first[0], first[1], first[2], first[3], again[1], again[2]}).size(),
                 std::size_t(6));

        FShow.Model.Resume = false;
        FShow.Model.Order = TOrderKind::Name;
        TfrmShow fresh;
        fresh.StartShow();
        QCOMPARE(CurrentIndex, 1);
        fresh.close();
    }

    // While the show runs, the place is written at most every 30 seconds:
    // a program killed loses no more than that.
    void PlaceIsKeptAtMostEveryThirtySeconds()
    {
        MakeSeries(6);
        FShow.Model.Resume = true;
        // The picture a new start would go on from, read as it would.
        const auto kept = [this] {
            TShowOrder order(std::vector<int>{0, 1, 2, 3, 4, 5});
            TResumeMarks(FShow.Prog.RegistryKey)
                .Restore(FShow.Model.SeriesFolder, FShow.Model.Pictures, order);
            return order.Current() + 1;
        };
        TfrmShow show;
        show.StartShow();
        QCOMPARE(kept(), 1); // the first picture, kept at once
        show.NextPicture();
        FTicks += 20000;
        show.NextPicture();
        QCOMPARE(kept(), 1); // 20 s on: not yet written again
        FTicks += 11000;
        show.NextPicture();
        QCOMPARE(kept(), 4); // 31 s on
        show.NextPicture();
        show.close();
        QCOMPARE(kept(), 5); // the show's end writes at once
    }

    // Outside the opening hours the show stands on black and takes no
    // picture commands; at the opening it goes on at the picture it stood
    // at. A show started while closed shows its first picture at the
    // opening.
    void ShowStandsOnBlackOutsideTheOpeningHours()
    {
        MakeSeries(4);
        FShow.Model.OpeningHours = QStringLiteral("Mo-Fr 08:00-18:00");
        QDateTime now(QDate(2024, 12, 2), QTime(17, 59)); // a Monday
        SetLocalTimeSource([&now] { return now; });
        {
            TfrmShow show;
            show.StartShow();
            show.NextPicture();
            QCOMPARE(CurrentIndex, 2);
            QVERIFY(!show.OutsideOpeningHours());
            now = now.addSecs(60);
            show.CheckOpeningHours();
            QVERIFY(show.OutsideOpeningHours());
            QVERIFY(!show.PictureView->HoldsPicture());
            show.Execute(TShowCommand::Next);
            QCOMPARE(CurrentIndex, 2);
            now = QDateTime(QDate(2024, 12, 3), QTime(8, 0));
            show.CheckOpeningHours();
            QVERIFY(!show.OutsideOpeningHours());
            QCOMPARE(CurrentIndex, 2);
            QVERIFY(show.PictureView->HoldsPicture());
            show.close();
        }
        now = QDateTime(QDate(2024, 12, 7), QTime(12, 0)); // Saturday
        TfrmShow closed;
        closed.StartShow();
        QVERIFY(closed.OutsideOpeningHours());
        QVERIFY(!closed.PictureView->HoldsPicture());
        now = QDateTime(QDate(2024, 12, 9), QTime(8, 0));
        closed.CheckOpeningHours();
        QCOMPARE(CurrentIndex, 1);
        QVERIFY(closed.PictureView->HoldsPicture());
        closed.close();
        SetLocalTimeSource(nullptr);
    }

    // Hours that cannot be read are reported once and left out: the show
    // runs as without them.
    void UnreadableOpeningHoursAreReportedOnce()
    {
        MakeSeries(2);
        FShow.Model.OpeningHours = QStringLiteral("werktags 8 bis 18");
        QStringList messages;
        SetMessageHandler([&messages](const QString &text) { messages << text; });
        for (int start = 0; start < 2; ++start) {
            TfrmShow show;
            show.StartShow();
            QVERIFY(!show.OutsideOpeningHours());
            QCOMPARE(CurrentIndex, 1);
            show.close();
        }
        SetMessageHandler(nullptr);
        QCOMPARE(messages, QStringList{QStringLiteral(
                               "Die Anzeigezeiten „werktags 8 bis 18“ sind nicht lesbar; die "
                               "Diaschau läuft ohne sie.")});
    }

    // A series' own settings hold for its show only.
    void SeriesSettingsHoldForItsShow()
    {
        MakeSeries(3);
        QFile file(FShow.Folder->filePath(QStringLiteral("serie.inf2")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Vuridev]\nBilddauer=0\nFortsetzen=1\n");
        file.close();
        FShow.Model.DisplaySeconds = 10;
        TfrmShow show;
        show.StartShow();
        QVERIFY(!show.AutoAdvanceOn);
        QCOMPARE(FShow.Model.DisplaySeconds, 0);
        show.NextPicture();
        show.close();
        QCOMPARE(FShow.Model.DisplaySeconds, 10);
        QVERIFY(!FShow.Model.Resume);
        // Its resume key held: the next show goes on at picture 2.
        TfrmShow again;
        again.StartShow();
        QCOMPARE(CurrentIndex, 2);
        again.close();
    }
};

VURIDEV_TEST(TestUnattendedShow)
#include "TestUnattendedShow.moc"
