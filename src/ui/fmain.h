#pragma once

#include <QPersistentModelIndex>
#include <QWidget>

class QLabel;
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
    // use afterwards.
    void FillSeriesTree();
    // Lists the sub-folders of the node's folder below it, each with its placeholder.
    void AddSubfolders(QTreeWidgetItem *node);
    // The full folder path of a node.
    QString NodePath(const QTreeWidgetItem *node) const;
    // Brings Start, the count label and the preview's visibility in line with
    // the picture list and the preview.
    void UpdatePictureCount();
    // Loads "_logo.jpg" of the picture folder, else of the program folder, into the preview.
    void ShowLogo();
    // Shows the series in folder at once, as Start would, ending a show that
    // runs. alone: the main window stays hidden, and the program ends with
    // the show (an unattended show). False, and nothing shown, when the
    // series has no pictures; an error of the show's start is thrown.
    bool ShowSeries(const QString &folder, bool alone);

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
};
