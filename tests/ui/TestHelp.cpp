/*
 * Opens the help window and the tips window behind its button, and checks layout, mark-up, texts
 * and keyboard use. The tips are put together from two globals, PQProg for the title and the sound
 * folder and PQDiashow for the picture folder, which initTestCase points at members of the test
 * object. A modal window holds up the code that opens it, so a TModalAnswers object has to exist
 * beforehand; it acts from the window's own event loop. The look of a text is read back from the
 * label's document as a list of runs.
 */
#include "ControlTable.h"
#include "ModalAnswers.h"
#include "TestRegistry.h"
#include "model/pqDiashow.h"
#include "sys/PQProg.h"
#include "ui/MarkupLabel.h"
#include "ui/MarkupTaskDialog.h"
#include "ui/fHelp.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

namespace {

// One run of text with the look it is drawn in.
struct TRun
{
    QString Text;
    bool Bold;
    bool Underline;
    // Invalid when the run has no foreground brush of its own, which tells default text from text
    // that was coloured black.
    QColor Color;
    // 0 when the format sets no size in pixels.
    int PixelSize;
    QString Family;
};

// Walks the document block by block and makes one entry for each fragment, a stretch of text with
// a single character format. A change of look inside a line therefore starts a new run, and a test
// can look for a marked word as a run of its own.
QList<TRun> Runs(const QTextDocument &document)
{
    QList<TRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // The list is empty when the format names no family, so it is tested before first(),
            // which needs an element.
            const QStringList families = format.fontFamilies().toStringList();
            runs << TRun{fragment.text(),
                         format.fontWeight() == QFont::Bold,
                         format.fontUnderline(),
                         format.foreground().style() == Qt::NoBrush ? QColor()
                                                                    : format.foreground().color(),
                         format.intProperty(QTextFormat::FontPixelSize),
                         families.isEmpty() ? QString() : families.first()};
        }
    }
    return runs;
}

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT

    TPQProg FProg;
    // Shared by the tests of this class and not reset between them, so a test that checks the
    // picture folder sets it first.
    TPQDiashow FModel;

    // Opens the tips window and hands it to inspect before pressing its button.
    void OpenTips(TfrmHelp &dialog, const std::function<void(TMarkupTaskWindow *)> &inspect)
    {
        // The answer has to be ready before the click below, because that click returns only after
        // the tips window has closed. The action runs during that wait, so inspect can be captured
        // by reference.
        TModalAnswers answers({[&](QWidget *window) {
            auto *tips = qobject_cast<TMarkupTaskWindow *>(window);
            QVERIFY(tips);
            inspect(tips);
            const QList<QPushButton *> buttons = tips->findChildren<QPushButton *>();
            QCOMPARE(buttons.size(), 1);
            // This click closes the window, so the inspection has to come before it.
            buttons.first()->click();
        }});
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        // Proves that the window did open. If the button did nothing, inspect would not run and
        // its checks could not fail.
        QCOMPARE(answers.Answered(), 1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Only the second of the three fields is filled; its text is the title that the tips
        // window is expected to show.
        FProg.ReadVersionInfo(
            TVersionRecord{std::nullopt, QStringLiteral("PQS Vuridev"), std::nullopt});
        // Given without a trailing separator: the tips have to put one between this folder and
        // Sound.
        FProg.SetProgramFolder(QStringLiteral("/opt/Vuridev"));
        PQProg = &FProg;
        PQDiashow = &FModel;
    }
    void cleanupTestCase()
    {
        // The globals point at members of this object, so they are cleared before it goes away.
        PQProg = nullptr;
        PQDiashow = nullptr;
    }

    void Layout_data()
    {
        AddControlColumns();
        // The panel leaves a border of 4 pixels in the window of 349 x 410: 4 + 341 + 4 and 4 +
        // 402 + 4.
        AddControlRow("Panel1", QRect(4, 4, 341, 402));
        AddControlRow("MarkupLabel1", QRect(8, 8, 321, 337));
        // The button ends at x 321 and y 337, and the label reaches to 329 and 345, so the button
        // lies wholly on the label. That is why the stacking order of the two matters.
        AddControlRow("Button1", QRect(248, 312, 73, 25), QStringLiteral("Profitipps"));
        AddControlRow("btnOK", QRect(128, 357, 82, 27), QStringLiteral("&OK"),
                      QStringLiteral("Fenster schließen"));
    }
    void Layout()
    {
        TfrmHelp dialog;
        CheckControlRow(dialog);
    }

    void WindowAndButtons()
    {
        TfrmHelp dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Hilfe"));
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.size(), QSize(349, 410));
        QCOMPARE(dialog.Button1->font().pixelSize(), 11);
        QCOMPARE(dialog.Button1->cursor().shape(), Qt::PointingHandCursor);
        // A test of the bit and not of equality, because Qt::StrongFocus includes Qt::TabFocus and
        // has to be ruled out too.
        QVERIFY(!(dialog.Button1->focusPolicy() & Qt::TabFocus));
        QVERIFY(dialog.btnOK->isDefault());
        // The button lies on the label and is drawn above it.
        QVERIFY(dialog.Panel()->children().indexOf(dialog.Button1) >
                dialog.Panel()->children().indexOf(dialog.MarkupLabel1));
    }

    void HelpTextMarkup()
    {
        TfrmHelp dialog;
        QCOMPARE(dialog.MarkupLabel1->Text(), HelpText());
        QVERIFY(HelpText().startsWith(
            QStringLiteral("<FONT face=\"Arial\" size=\"10\"><B><U>Vuridev Starten:</U></B><BR>")));
        QCOMPARE(dialog.MarkupLabel1->PlainText(),
                 QStringLiteral(
                     "Vuridev Starten:\n\nWählen Sie in der Liste durch Anklicken die gewünschte "
                     "Diaserie und klicken Sie auf Start.\n\nVuridev-Steuerung:\n\n[ESC]: "
                     "Vuridev beenden\n\n[a]: automatischen Bildwechsel ein-/ausschalten\n[i]: "
                     "Informationen zum Bild ein-/ausblenden\n[v]: Vorschaubilder "
                     "ein-/ausblenden\n\n[Leertaste]: zum nächsten Bild wechseln\n[linke "
                     "Maustaste]: zum vorherigen Bild wechseln\n[rechte Maustaste]: zum nächsten "
                     "Bild wechseln.\n\n[r]: Bild rechts drehen\n[l]: Bild links drehen\n\n[f]: "
                     "Farben ändern"));

        const QList<TRun> runs = Runs(dialog.MarkupLabel1->Document());
        // The loop checks just the texts it recognises, so a heading that is missing or has merged
        // with its neighbour would go unnoticed. The count catches that: two headings, the word
        // Start and the run with [ESC] make 4.
        int checked = 0;
        for (const TRun &run : runs) {
            // Size 10 of the mark-up is 10 points at 96 dots per inch.
            QCOMPARE(run.PixelSize, 13);
            QCOMPARE(run.Family, QStringLiteral("Arial"));
            const QString text = run.Text.trimmed();
            if (text == QLatin1String("Vuridev Starten:") ||
                text == QLatin1String("Vuridev-Steuerung:")) {
                QVERIFY(run.Bold && run.Underline);
                ++checked;
            } else if (text == QLatin1String("Start")) {
                QVERIFY(run.Bold && !run.Underline);
                QCOMPARE(run.Color, QColor(0xFF, 0, 0));
                ++checked;
            } else if (text.contains(QLatin1String("[ESC]"))) {
                QVERIFY(!run.Bold && !run.Underline);
                QVERIFY(!run.Color.isValid());
                ++checked;
            }
        }
        QCOMPARE(checked, 4);
        // The whole text fits the label.
        QVERIFY(dialog.MarkupLabel1->heightForWidth(321) <= 337);
    }

    void MarkupSubset_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("plain");
        QTest::newRow("tags in any case") << "<b>a</B><Br>b<bR/>c"
                                          << "a\nb\nc";
        // Covers both forms of a character number: decimal 65 is A, and hexadecimal 42, which is
        // 66, is B.
        QTest::newRow("entities") << "&lt;&gt;&amp;&quot;&#65;&#x42;"
                                  << "<>&\"AB";
        QTest::newRow("unknown entity stays") << "a &bogus; b"
                                              << "a &bogus; b";
        QTest::newRow("lone angle bracket stays") << "1 < 2"
                                                  << "1 < 2";
        QTest::newRow("unknown tags left out") << "a<blink>b</blink>c"
                                               << "abc";
        QTest::newRow("blanks kept") << "<br>  \"x\""
                                     << "\n  \"x\"";
        // The tips contain such a pair after the sound folder; counted as two breaks, it would
        // leave an empty line there.
        QTest::newRow("carriage return and line feed break once") << "a\r\nb\nc"
                                                                  << "a\nb\nc";
    }
    void MarkupSubset()
    {
        QFETCH(QString, markup);
        QFETCH(QString, plain);
        TMarkupLabel label;
        label.SetText(markup);
        QCOMPARE(label.PlainText(), plain);
    }

    void TipsWindow()
    {
        FModel.PictureFolder = QStringLiteral("/home/anna/Bilder");
        TfrmHelp dialog;
        // The second round opens the tips from the same help window again and expects the same
        // result, so the content must be built afresh and not added to what the first round left.
        for (int round = 0; round < 2; ++round) {
            OpenTips(dialog, [](TMarkupTaskWindow *tips) {
                QCOMPARE(tips->windowTitle(), QStringLiteral("PQS Vuridev"));
                QCOMPARE(tips->findChild<QLabel *>(QStringLiteral("Instruction"))->text(),
                         QStringLiteral("PQS Vuridev - Profitipps"));
                QCOMPARE(tips->ShownIcon(), tiInformation);
                QVERIFY(!tips->findChild<QLabel *>(QStringLiteral("IconLabel"))->pixmap().isNull());
                const QList<QPushButton *> buttons = tips->findChildren<QPushButton *>();
                QCOMPARE(buttons.first()->text(), QStringLiteral("OK"));
                QVERIFY(buttons.first()->isDefault());
            });
            QCOMPARE(dialog.TaskDialog->Title, QStringLiteral("PQS Vuridev"));
            QCOMPARE(dialog.TaskDialog->Icon, tiInformation);
            // No common button is asked for, yet the checks above find a default OK button: with
            // an empty set the window provides that button itself.
            QCOMPARE(dialog.TaskDialog->CommonButtons, 0);
            QCOMPARE(dialog.TaskDialog->Content,
                     QStringLiteral("<b>Neue Bilder einfügen in Ordner:</b><br><br>  \"") +
                         QStringLiteral("/home/anna/Bilder") + QStringLiteral("\"<br><br>") +
                         QStringLiteral("(Darin für jede Bilderserie einen eigenen Unterordner "
                                        "anlegen und Bilder hineinkopieren.)<br><br><br>") +
                         QStringLiteral("<b>Sounddateien für Hintergrundmusik einfügen in "
                                        "Ordner:</b><br><br>") +
                         QStringLiteral("  \"") + QStringLiteral("/opt/Vuridev/") +
                         QStringLiteral("Sound\"\r\n") + QStringLiteral("(WAV,MID,MP3,WMA)"));
        }
    }

    void TipsShowFoldersExactly_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("without trailing separator") << "/home/anna/Bilder";
        // The picture folder is shown just as it was set, with its separator kept, and none is
        // added in the row above.
        QTest::newRow("with trailing separator") << "/home/anna/Bilder/";
        // Read as mark-up, this folder would lose its tags, and its entity would shrink to a bare
        // ampersand. The plain text can match only if angle brackets and ampersands are escaped
        // before the folder goes into the content.
        QTest::newRow("mark-up characters") << "/home/a<b>&amp;<a href=\"http://x\">y</a>";
    }
    void TipsShowFoldersExactly()
    {
        QFETCH(QString, folder);
        FModel.PictureFolder = folder;
        TfrmHelp dialog;
        OpenTips(dialog, [&](TMarkupTaskWindow *tips) {
            const auto *content = tips->findChild<TMarkupLabel *>(QStringLiteral("Content"));
            QCOMPARE(content->PlainText(),
                     QStringLiteral("Neue Bilder einfügen in Ordner:\n\n  \"") + folder +
                         QStringLiteral("\"\n\n(Darin für jede Bilderserie einen eigenen "
                                        "Unterordner anlegen und Bilder hineinkopieren.)\n\n\n"
                                        "Sounddateien für Hintergrundmusik einfügen in "
                                        "Ordner:\n\n  \"/opt/Vuridev/Sound\"\n(WAV,MID,MP3,WMA)"));
            // Nothing of the folder is drawn bold or as a link.
            for (const TRun &run : Runs(content->Document())) {
                // The headings around the folder are bold by their own mark-up, so only the run
                // with the folder is checked.
                if (run.Text.contains(QLatin1String("/home")))
                    QVERIFY(!run.Bold && !run.Underline);
            }
        });
    }

    void EnterClosesWithOk_data()
    {
        QTest::addColumn<bool>("afterTips");
        QTest::newRow("at once") << false;
        QTest::newRow("after the tips window") << true;
    }
    void EnterClosesWithOk()
    {
        QFETCH(bool, afterTips);
        TfrmHelp dialog;
        const auto pressEnter = [&] { QTest::keyClick(&dialog, Qt::Key_Return); };
        std::vector<TModalAnswers::TAction> actions;
        // Each step is posted, so the answers go on while a window is open.
        actions.push_back([&](QWidget *) {
            // The first modal window to appear is the help window itself, shown by Execute()
            // below.
            if (afterTips)
                QTimer::singleShot(0, &dialog,
                                   [&] { QTest::mouseClick(dialog.Button1, Qt::LeftButton); });
            else
                QTimer::singleShot(0, &dialog, pressEnter);
        });
        // Used only in the row with the tips window, which is the second modal window. After it
        // closes, the help window is the active one again, but it has been answered already and
        // takes no further action, so the count is 2 there and 1 in the other row.
        actions.push_back([&](QWidget *window) {
            window->close();
            QTimer::singleShot(0, &dialog, pressEnter);
        });
        TModalAnswers answers(actions);
        // Returns once Enter has closed the window through btnOK. After the tips, Button1 was the
        // last button clicked, and Enter still must not go to it, or the tips would open again.
        QVERIFY(dialog.Execute());
        QCOMPARE(answers.Answered(), afterTips ? 2 : 1);
    }

    void TabNeverReachesTips()
    {
        TfrmHelp dialog;
        QWidget *widget = &dialog;
        for (int i = 0; i < 20; ++i) {
            // The focus chain is a ring and also holds widgets that do not accept Tab, so the
            // focus policy decides which of them count. Going round more than once does no harm.
            widget = widget->nextInFocusChain();
            if (widget->focusPolicy() & Qt::TabFocus)
                QVERIFY(widget != dialog.Button1);
        }
    }
};

VURIDEV_TEST(TestHelp)
#include "TestHelp.moc"
