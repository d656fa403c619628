#pragma once

#include <QPersistentModelIndex>
#include <QWidget>

class QLabel;
class TFolderCalls;
struct TPreviewPicture;
struct TSeriesSurvey;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TPreviewView;
class TfrmShow;
class TWindowShaper;

// The program's main window: a borderless, shaped window with the series tree,
// a preview of the selected series' first picture, its picture count, and the
// buttons that start the show and open the dialogs. Closing it ends the program
// and stores the folder choice.
class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Reads the settings file and the stored folder choice into the model.
    void LoadSettings();
    // Stores the folder choice for the next run.
    void SaveFolderChoice();

    // Rebuilds level 1 of the tree from the picture folder; no series is in
    // use afterwards. The folder is listed on a worker: a folder that does
    // not answer at once leaves a note in the tree until it does.
    void FillSeriesTree();
    // Puts names below the node as its sub-folders, each with its placeholder.
    void AddSubfolders(QTreeWidgetItem *node, const QStringList &names);
    // The full folder path of a node.
    QString NodePath(const QTreeWidgetItem *node) const;
    // Brings Start, the count label and the preview's visibility in line with
    // the picture list and the preview; while the series in use is still
    // being counted, the label says so instead.
    void UpdatePictureCount();
    // Loads "_logo.jpg" of the picture folder, else of the program folder,
    // into the preview (read on a worker; shown when it arrives).
    void ShowLogo();
    // Shows the series in folder at once, as Start would, ending a show that
    // runs. alone: the main window stays hidden, and the program ends with
    // the show (an unattended show). False, and nothing shown, when the
    // series has no pictures or its folder does not answer within
    // SeriesStartLimit; an error of the show's start is thrown.
    bool ShowSeries(const QString &folder, bool alone);

    // After this long without an answer from the picture folder the window
    // says that the folder does not answer (and takes the answer should it
    // still come).
    static constexpr int FolderTimeLimit = 3000;
    // The longest a start with a named series waits for its folder.
    static constexpr int SeriesStartLimit = 5000;

Q_SIGNALS:
    // A show without the main window has ended: so does the program.
    void ShowAloneEnded();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormKeyDown(QKeyEvent *event);
    void FormClose();
    void btStartClick();
    void btCloseClick();
    void btDiashowOptionsClick();
    void btInfoClick();
    void btHelpClick();
    void tvFormuChange(QTreeWidgetItem *node);
    void tvFormuExpanding(QTreeWidgetItem *node);
    // A node the user clicks or activates is put in use even when it is
    // already highlighted (a single series is highlighted but not scanned).
    void tvFormuNodeChosen(QTreeWidgetItem *node);
    void PlaySignal();
    // The show window, made on first use and kept for every show after.
    TfrmShow &ShowWindow();
    // The tree's level 1 as the picture folder's listing gives it.
    void PutSeries(const QStringList &names);
    // A note in place of the series while the picture folder is listed.
    void PutTreeNote(const QString &text);
    // The series in use has been scanned and its preview read.
    void SeriesSurveyed(TSeriesSurvey &survey);
    void PutPreview(TPreviewPicture &preview);

    TWindowShaper *WindowShaper1 = nullptr;
    QPushButton *btStart = nullptr;
    QToolButton *btClose = nullptr;
    QLabel *Label2 = nullptr;
    QToolButton *btDiashowOptions = nullptr;
    QLabel *lbBilderzahl = nullptr;
    QToolButton *btInfo = nullptr;
    QToolButton *btHelp = nullptr;
    TPreviewView *imPreview = nullptr;
    QTreeWidget *tvFormu = nullptr;
    bool FillingTree = false;
    // The node whose folder is the series in use; invalid while none is.
    QPersistentModelIndex FNodeInUse;
    // The show window, which rests hidden between shows; nullptr until a
    // series with pictures is chosen or Start is pressed.
    TfrmShow *FShow = nullptr;
    // The program shows a series without its main window and ends with it.
    bool FAlone = false;
    // A show is being ended to make room for another.
    bool FReplacingShow = false;
    // The picture folder's answers, and the calls waiting for them: the
    // tree's level 1, the series in use, the logo.
    TFolderCalls *FCalls = nullptr;
    quint64 FTreeCall = 0;
    quint64 FSurveyCall = 0;
    quint64 FLogoCall = 0;
    // Counts the tree's refills, so that a listing for a node of an older
    // tree is not put into the new one.
    int FTreeGeneration = 0;
    // What the count label says while the series in use has no answer yet.
    QString FCountNote;
};
