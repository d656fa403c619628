/*
 * Runs the program's main window: a tree of picture series, a preview with a picture count, and
 * the button that starts the show. Choosing a tree node sets the series in PQDiashow and starts a
 * survey of its folder, whose answer fills the picture list, the preview and the count, and gets
 * the show window ready. Folder reads go through FCalls. A quick answer is taken in during a short
 * wait, a slow one later by its callback, with a note on screen until then. Since answers can come
 * late, a newer choice drops the older calls, or the answer checks that the tree it was asked for
 * still stands. FillingTree keeps selection changes made while the tree is rebuilt from counting
 * as a choice.
 */
#include "ui/fmain.h"

#include "ui/Fonts.h"

#include "model/SeriesFolders.h"
#include "model/Settings.h"
#include "model/pqDiashow.h"
#include "picture/read/Orientation.h"
#include "sys/FileNames.h"
#include "sys/FolderCalls.h"
#include "sys/PQProg.h"
#include "sys/Paths.h"
#include "sys/StepTimes.h"
#include "sys/sound/PQSound.h"
#include "ui/KeyPreview.h"
#include "ui/PQPInfo.h"
#include "ui/WaitCursor.h"
#include "ui/WindowShaper.h"
#include "ui/fDiashowOptions.h"
#include "ui/fHelp.h"
#include "ui/fShow.h"
#include "view/PreviewView.h"
#include "view/SeriesSurvey.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Marks the child that stands in for a node's sub-folders until it is opened.
constexpr int PlaceholderRole = Qt::UserRole + 1;

// What the window says while the picture folder or a series is read, and
// when it does not answer.
const QString ReadingPictureFolder = QStringLiteral("Bilderordner wird gelesen …");
const QString PictureFolderSilent = QStringLiteral("Bilderordner antwortet nicht");
const QString CountingPictures = QStringLiteral("Bilder werden gezählt …");
const QString FolderSilent = QStringLiteral("Ordner antwortet nicht");

// A picture of a button or of the tree, on magenta, which is drawn transparent.
QIcon ButtonPicture(const QString &resource)
{
    QPixmap pixmap(resource);
    // MaskInColor makes the pixels of exactly this colour transparent, so a pixel that is merely
    // close to magenta stays visible.
    pixmap.setMask(pixmap.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));
    return QIcon(pixmap);
}

// The button belongs to its parent, which deletes it. It takes no keyboard focus, so a click on it
// leaves the focus in the series tree, where FormKeyDown expects it for Return.
QToolButton *FlatButton(QWidget *parent, const QString &name, const QRect &geometry,
                        const QString &picture, const QString &tooltip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(ButtonPicture(picture));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// Places the controls at fixed coordinates to match the face picture, connects them, and fills
// them last through FormCreate. The children are owned by the window.
TfrmMain::TfrmMain(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("PQS Vuridev"));
    // A fixed size (the smallest size the window may take, 250 x 150, lies
    // within it): tiling compositors then float the window instead of
    // stretching its shaped face over a tile.
    setFixedSize(640, 480);
    setFont(ArialFont(12));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Must exist before FormCreate, which already starts folder calls for the tree and the logo.
    FCalls = new TFolderCalls(this);

    WindowShaper1 = new TWindowShaper(this, QImage(QStringLiteral(":/face.png")));

    btStart = new QPushButton(QStringLiteral("Start"), this);
    btStart->setObjectName(QStringLiteral("btStart"));
    btStart->setGeometry(360, 408, 201, 49);
    btStart->setFlat(true);
    btStart->setFont(ArialFont(24, true));
    btStart->setStyleSheet(
        QStringLiteral("QPushButton { color: red; } QPushButton:disabled { color: #a0a0a0; }"));
    btStart->setCursor(Qt::PointingHandCursor);
    btStart->setToolTip(QStringLiteral("Vuridev starten"));
    // Stays disabled until UpdatePictureCount finds pictures in the model.
    btStart->setEnabled(false);
    connect(btStart, &QPushButton::clicked, this, &TfrmMain::btStartClick);

    btClose = FlatButton(this, QStringLiteral("btClose"), QRect(432, 70, 25, 25),
                         QStringLiteral(":/button-close.png"), QStringLiteral("Programm beenden"));
    connect(btClose, &QToolButton::clicked, this, &TfrmMain::btCloseClick);

    Label2 = new QLabel(QStringLiteral("PQS Vuridev"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(ArialFont(16, true));
    Label2->setAttribute(Qt::WA_TranslucentBackground);
    Label2->move(48, 72);
    Label2->adjustSize();

    btDiashowOptions = FlatButton(this, QStringLiteral("btDiashowOptions"), QRect(472, 248, 89, 57),
                                  QStringLiteral(":/button-options.png"),
                                  QStringLiteral("Programm-Einstellungen"));
    btDiashowOptions->setText(QStringLiteral("Einstellungen"));
    btDiashowOptions->setFont(ArialFont(11));
    btDiashowOptions->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(btDiashowOptions, &QToolButton::clicked, this, &TfrmMain::btDiashowOptionsClick);

    lbBilderzahl = new QLabel(QStringLiteral("0 Bilder"), this);
    lbBilderzahl->setObjectName(QStringLiteral("lbBilderzahl"));
    lbBilderzahl->setFont(ArialFont(11));
    lbBilderzahl->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lbBilderzahl->setStyleSheet(QStringLiteral("color: navy;"));
    lbBilderzahl->setAttribute(Qt::WA_TranslucentBackground);
    lbBilderzahl->move(520, 144);
    lbBilderzahl->adjustSize();

    btInfo =
        FlatButton(this, QStringLiteral("btInfo"), QRect(408, 70, 25, 25),
                   QStringLiteral(":/button-info.png"), QStringLiteral("Programminfo anzeigen"));
    connect(btInfo, &QToolButton::clicked, this, &TfrmMain::btInfoClick);

    btHelp = FlatButton(this, QStringLiteral("btHelp"), QRect(472, 312, 89, 57),
                        QStringLiteral(":/button-help.png"), QStringLiteral("Hilfe zum Programm"));
    btHelp->setText(QStringLiteral("Hilfe"));
    btHelp->setFont(ArialFont(11));
    btHelp->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(btHelp, &QToolButton::clicked, this, &TfrmMain::btHelpClick);

    imPreview = new TPreviewView(this);
    imPreview->setObjectName(QStringLiteral("imPreview"));
    imPreview->setGeometry(487, 54, 97, 89);
    // The preview sits in the face's white port: the bands beside a picture
    // of another shape are white like the port, not grey like a window.
    QPalette port = imPreview->palette();
    port.setColor(QPalette::Window, Qt::white);
    imPreview->setPalette(port);
    imPreview->hide();

    tvFormu = new QTreeWidget(this);
    tvFormu->setObjectName(QStringLiteral("tvFormu"));
    tvFormu->setGeometry(48, 96, 409, 305);
    tvFormu->setFont(ArialFont(13));
    tvFormu->setHeaderHidden(true);
    tvFormu->setRootIsDecorated(false);
    tvFormu->setIndentation(19);
    tvFormu->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvFormu->setMouseTracking(true);
    tvFormu->setIconSize(QSize(16, 16));
    tvFormu->setFrameShape(QFrame::Panel);
    tvFormu->setFrameShadow(QFrame::Sunken);
    tvFormu->setLineWidth(2);
    tvFormu->setMidLineWidth(2);
    tvFormu->setStyleSheet(
        QStringLiteral("QTreeView::item:hover { color: blue; text-decoration: underline; }"));
    // The selection, not the current item, names the series in use: the tree
    // gives a current item to the first node when it merely gets the focus.
    connect(tvFormu->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &deselected) {
                // When a selection is merely taken away, the series in use stays as it is.
                if (selected.indexes().isEmpty())
                    return;
                QTreeWidgetItem *current = tvFormu->itemFromIndex(selected.indexes().front());
                QTreeWidgetItem *previous =
                    deselected.indexes().isEmpty()
                        ? nullptr
                        : tvFormu->itemFromIndex(deselected.indexes().front());
                if (!FillingTree && current) {
                    // A node opens when it is selected; the one left closes
                    // unless it leads to the new one.
                    QTreeWidgetItem *ancestor = current;
                    // Climbs from the new node until it meets the one left or runs out of parents.
                    // From "Italien" to its child "Rom" the climb stops at "Italien", which stays
                    // open. From "Rom" to a top node "Wien" it ends at null, so "Rom" is closed.
                    while (ancestor && ancestor != previous)
                        ancestor = ancestor->parent();
                    if (previous && !ancestor)
                        previous->setExpanded(false);
                    // Opening a closed node emits itemExpanded, so tvFormuExpanding asks for its
                    // sub-folders before tvFormuChange below surveys its pictures.
                    current->setExpanded(true);
                }
                tvFormuChange(current);
            });
    connect(tvFormu, &QTreeWidget::itemExpanded, this, &TfrmMain::tvFormuExpanding);
    // A press on a node that is already selected changes no selection; it
    // still chooses that node.
    connect(tvFormu, &QTreeWidget::itemPressed, this, &TfrmMain::tvFormuNodeChosen);
    connect(tvFormu, &QTreeWidget::itemActivated, this, &TfrmMain::tvFormuNodeChosen);

    new TKeyPreview(this, [this](QKeyEvent *event) { FormKeyDown(event); });
    // Comes last because it fills the tree and the preview, and the answers may arrive before it
    // returns.
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::LoadSettings()
{
    ::LoadSettings(*PQDiashow, FolderChoice, PQProg->ProgramFolder(), PQProg->RegistryKey);
    // The model keeps the orientation setting as a number; any value but 0 turns it on for the
    // picture reading.
    SetOrientationApplied(PQDiashow->Orientation != 0);
}

void TfrmMain::SaveFolderChoice()
{
    // A store that cannot be written must not keep the program from ending.
    ::SaveFolderChoice(FolderChoice, PQProg->RegistryKey);
}

void TfrmMain::FormCreate()
{
    // The settings come first, since the tree and the logo are read from the folder they name. The
    // preview is cleared before ShowLogo, because the logo may already be in place when that
    // returns.
    LoadSettings();
    FillSeriesTree();
    imPreview->Clear();
    ShowLogo();
    UpdatePictureCount();
}

// Starts over with no series chosen: it forgets pending answers and the picture list, then asks
// for the top folders. PutSeries builds the nodes, either within the wait below or whenever the
// answer comes.
void TfrmMain::FillSeriesTree()
{
    // Answers for the tree or the series of before are not wanted any more.
    FCalls->Drop(FTreeCall);
    FCalls->Drop(FSurveyCall);
    FCountNote.clear();
    // Calls for the sub-folders of single nodes are not dropped here. Their answers compare this
    // number with the one they started with and do nothing when it has moved on.
    ++FTreeGeneration;
    // Without a node in use, a press on any series counts as a new choice, even on the one used
    // before.
    FNodeInUse = QPersistentModelIndex();
    btStart->setEnabled(false);
    PQDiashow->Pictures.clear();
    PQDiashow->Motions.clear();
    const QString folder = PQDiashow->PictureFolder;
    // The work gets a copy of the folder name and touches neither the window nor the model; the
    // second function, which does, puts in the result.
    FTreeCall = FCalls->Start<QStringList>([folder] { return ListSubfolders(folder); },
                                           [this](const QStringList &names) { PutSeries(names); });
    // An answer within the patience has already filled the tree, so the reading note does not
    // flash up for a fast folder.
    if (FCalls->Wait(FTreeCall, TFolderCalls::Patience()))
        return;
    PutTreeNote(ReadingPictureFolder);
    if (FShow)
        FShow->PrepareStart();
    // The timer keeps the number of its own call, because FTreeCall may belong to a newer one by
    // then. The call is not dropped here, so a late answer can still replace the note.
    QTimer::singleShot(FolderTimeLimit, this, [this, call = FTreeCall] {
        if (FCalls->Pending(call))
            PutTreeNote(PictureFolderSilent);
    });
}

void TfrmMain::PutTreeNote(const QString &text)
{
    // Clearing the tree can change the selection, which must not be taken for a choice.
    FillingTree = true;
    tvFormu->clear();
    // A note, not a series: it cannot be chosen.
    auto *note = new QTreeWidgetItem(QStringList(text));
    note->setFlags(Qt::NoItemFlags);
    tvFormu->addTopLevelItem(note);
    FillingTree = false;
}

void TfrmMain::PutSeries(const QStringList &names)
{
    FillingTree = true;
    tvFormu->setUpdatesEnabled(false);
    // Puts the tree back in order on each way out, an exception included. The focus is set while
    // FillingTree still holds, so whatever it does to the selection starts no survey.
    struct TRestore
    {
        TfrmMain *Window;
        ~TRestore()
        {
            Window->tvFormu->setFocus();
            Window->tvFormu->setUpdatesEnabled(true);
            Window->FillingTree = false;
        }
    } restore{this};

    tvFormu->clear();
    const QIcon camera = ButtonPicture(QStringLiteral(":/camera.png"));
    QList<QTreeWidgetItem *> series;
    for (const QString &name : names) {
        auto *node = new QTreeWidgetItem(QStringList(name));
        node->setIcon(0, camera);
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        auto *placeholder =
            new QTreeWidgetItem(node, QStringList(QStringLiteral("Neues Fotoalbum")));
        placeholder->setIcon(0, camera);
        // The mark lets tvFormuExpanding's timer tell a node still waiting for its folder from one
        // that has a single real sub-folder.
        placeholder->setData(0, PlaceholderRole, true);
        series.append(node);
    }
    tvFormu->addTopLevelItems(series);

    // The picture list is still empty here, so this drops what was prepared for the earlier
    // series.
    if (FShow)
        FShow->PrepareStart();
    // A single series is selected while FillingTree still holds, so it is marked but not surveyed.
    // A press on it or its activation then chooses it through tvFormuNodeChosen.
    if (series.size() == 1)
        tvFormu->setCurrentItem(series.front());
    else
        tvFormu->collapseAll();
}

// Adds one level of the tree. Each new node gets a placeholder of its own, so deeper folders are
// read when their node is opened, not before.
void TfrmMain::AddSubfolders(QTreeWidgetItem *node, const QStringList &names)
{
    if (!node)
        return;
    QList<QTreeWidgetItem *> children;
    for (const QString &name : names) {
        auto *child = new QTreeWidgetItem(QStringList(name));
        child->setIcon(0, ButtonPicture(QStringLiteral(":/camera.png")));
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        auto *placeholder = new QTreeWidgetItem(child, QStringList(QStringLiteral("Neues Album")));
        placeholder->setData(0, PlaceholderRole, true);
        children.append(child);
    }
    node->addChildren(children);
}

// Builds the path from the node upwards, putting each parent's text in front: "Rom" becomes
// "Italien/Rom", and with the picture folder "/Bilder/Italien/Rom". The node texts must therefore
// stay the plain folder names.
QString TfrmMain::NodePath(const QTreeWidgetItem *node) const
{
    QString relative = node->text(0);
    for (const QTreeWidgetItem *parent = node->parent(); parent; parent = parent->parent())
        relative = parent->text(0) + PathSeparator + relative;
    return AddBackslash(PQDiashow->PictureFolder) + relative;
}

// Reads the node's folder each time it is opened, so folders added or removed meanwhile show up
// when it is closed and opened again.
void TfrmMain::tvFormuExpanding(QTreeWidgetItem *node)
{
    // A persistent index turns invalid when its node is deleted, whereas a kept node pointer would
    // dangle if the tree were refilled before the answer came.
    const QPersistentModelIndex index(tvFormu->indexFromItem(node));
    const int generation = FTreeGeneration;
    const QString folder = NodePath(node);
    // The node keeps what it shows until its folder has answered.
    const quint64 call = FCalls->Start<QStringList>(
        [folder] { return ListSubfolders(folder); },
        [this, index, generation](const QStringList &names) {
            QTreeWidgetItem *opened = tvFormu->itemFromIndex(index);
            if (generation != FTreeGeneration || !index.isValid() || !opened)
                return;
            tvFormu->setUpdatesEnabled(false);
            // takeChildren hands the nodes over to the caller, so they have to be deleted here,
            // the placeholder among them.
            const QList<QTreeWidgetItem *> old = opened->takeChildren();
            qDeleteAll(old);
            AddSubfolders(opened, names);
            // A folder without sub-folders loses its arrow once this is known; until then each
            // node shows one.
            opened->setChildIndicatorPolicy(opened->childCount() > 0
                                                ? QTreeWidgetItem::ShowIndicator
                                                : QTreeWidgetItem::DontShowIndicator);
            tvFormu->setUpdatesEnabled(true);
        });
    if (FCalls->Wait(call, TFolderCalls::Patience()))
        return;
    QTimer::singleShot(FolderTimeLimit, this, [this, index, generation, call] {
        // The note goes on a node that still shows nothing but its placeholder. One that was
        // opened before and has real children keeps them, even though its new call is late.
        QTreeWidgetItem *opened = tvFormu->itemFromIndex(index);
        if (!FCalls->Pending(call) || generation != FTreeGeneration || !index.isValid() ||
            !opened || opened->childCount() != 1 ||
            !opened->child(0)->data(0, PlaceholderRole).toBool())
            return;
        opened->child(0)->setText(0, FolderSilent);
    });
}

void TfrmMain::tvFormuNodeChosen(QTreeWidgetItem *node)
{
    // A press that changes the selection has already gone through tvFormuChange, which set
    // FNodeInUse, so it stops here and the series is not surveyed twice. The same holds for a
    // press followed by an activation.
    if (FillingTree || !node || !node->isSelected() ||
        FNodeInUse == QPersistentModelIndex(tvFormu->indexFromItem(node)))
        return;
    node->setExpanded(true);
    tvFormuChange(node);
}

// Makes the node's folder the series in use. The picture list is emptied at once, so that the
// pictures of the series before cannot pass for those of the new one while its survey runs.
void TfrmMain::tvFormuChange(QTreeWidgetItem *node)
{
    if (FillingTree || !node)
        return;
    FNodeInUse = QPersistentModelIndex(tvFormu->indexFromItem(node));
    // A late survey or logo would otherwise overwrite the preview and count of the series chosen
    // now.
    FCalls->Drop(FSurveyCall);
    FCalls->Drop(FLogoCall);
    FCountNote.clear();
    PQDiashow->SeriesFolder = NodePath(node);
    PQDiashow->Pictures.clear();
    PQDiashow->Motions.clear();
    const QString series = PQDiashow->SeriesFolder;
    const QString pictureFolder = PQDiashow->PictureFolder;
    const QString programFolder = PQProg->ProgramFolder();
    // Taken here because the preview is a widget, which may be asked on the window's thread but
    // not from the work function.
    const TDecodeTarget target = imPreview->DecodeTarget();
    FSurveyCall = FCalls->Start<TSeriesSurvey>(
        [series, pictureFolder, programFolder, target] {
            return SurveySeries(series, pictureFolder, programFolder, target);
        },
        [this](TSeriesSurvey survey) { SeriesSurveyed(survey); });
    if (!FCalls->Wait(FSurveyCall, TFolderCalls::Patience())) {
        // Until the series answers it has no pictures to start, and the
        // preview of the series before is not shown for it.
        FCountNote = CountingPictures;
        if (FShow)
            FShow->PrepareStart();
        imPreview->hide();
        UpdatePictureCount();
        QTimer::singleShot(FolderTimeLimit, this, [this, call = FSurveyCall] {
            if (!FCalls->Pending(call))
                return;
            // The survey is still wanted: if it answers after this, SeriesSurveyed clears the note
            // and shows the count.
            FCountNote = FolderSilent;
            UpdatePictureCount();
        });
    }
    PlaySignal();
}

// Takes the survey's result into the model, the show window and the preview. The preview's pixels
// are moved out of the survey, which is why it comes by non-const reference.
void TfrmMain::SeriesSurveyed(TSeriesSurvey &survey)
{
    TWaitCursor wait;
    FCountNote.clear();
    try {
        PQDiashow->Pictures = survey.Pictures;
        PQDiashow->Motions = survey.Motions;
        // A series with pictures creates the show window already now, so that its first pictures
        // are decoded before Start is pressed. For an empty series an existing window is told to
        // drop what it holds, but none is made.
        if (!PQDiashow->Pictures.isEmpty() || FShow)
            ShowWindow().PrepareStart();
        if (survey.LogoShown) {
            imPreview->Clear();
            if (!survey.Preview.FileName.isEmpty()) {
                imPreview->SetZoomFilter(rfFastLinear);
                PutPreview(survey.Preview);
            }
        } else if (!survey.Preview.FileName.isEmpty()) {
            imPreview->SetZoomFilter(rfNone);
            PutPreview(survey.Preview);
            imPreview->show();
        } else {
            imPreview->hide();
            imPreview->Clear();
        }
    } catch (...) {
        // The picture list may already be replaced when an error comes, so button and count are
        // brought into line with it before the error goes on.
        UpdatePictureCount();
        throw;
    }
    UpdatePictureCount();
}

void TfrmMain::PutPreview(TPreviewPicture &preview)
{
    if (preview.Loaded && preview.Picture)
        imPreview->SetPicture(std::move(preview.Picture->Pixels), preview.Picture->FullSize);
    else
        // As a load that fails: no stale picture stays behind.
        imPreview->SetPicture(TBitmap24());
}

// Brings the Start button, the count and the preview into line with the model and the note. With
// no pictures and no note the label is empty and Start is disabled.
void TfrmMain::UpdatePictureCount()
{
    const qsizetype count = PQDiashow->Pictures.size();
    btStart->setEnabled(count > 0);
    if (!FCountNote.isEmpty())
        lbBilderzahl->setText(FCountNote);
    else
        lbBilderzahl->setText(count == 0
                                  ? QString()
                                  : CountText(static_cast<int>(count), QStringLiteral("Bild"),
                                              QStringLiteral("Bilder")));
    // The label is in no layout, so it has to be fitted to each new text or a longer one would be
    // cut off.
    lbBilderzahl->adjustSize();
    // While a note stands, the preview stays hidden, since a picture in it would belong to an
    // earlier series.
    imPreview->setVisible(imPreview->HoldsPicture() && FCountNote.isEmpty());
}

void TfrmMain::ShowLogo()
{
    imPreview->SetZoomFilter(rfFastLinear);
    FCalls->Drop(FLogoCall);
    const QString pictureFolder = PQDiashow->PictureFolder;
    const QString programFolder = PQProg->ProgramFolder();
    const TDecodeTarget target = imPreview->DecodeTarget();
    const quint64 call = FCalls->Start<TPreviewPicture>(
        [pictureFolder, programFolder, target] {
            return DecodeLogo(pictureFolder, programFolder, target);
        },
        [this](TPreviewPicture logo) {
            // Without a logo file the preview stays as it is.
            if (logo.FileName.isEmpty())
                return;
            PutPreview(logo);
            imPreview->setVisible(imPreview->HoldsPicture() && FCountNote.isEmpty());
        });
    // The number is kept for a call still open, so that tvFormuChange can drop a logo that would
    // arrive over the preview of a chosen series.
    if (!FCalls->Wait(call, TFolderCalls::Patience()))
        FLogoCall = call;
}

void TfrmMain::btStartClick()
{
    BeginSteps();
    // The show window is made once and rests between shows, so that a show
    // starts on what was prepared for it; each show sets it up anew, and a
    // show that ends with an error leaves it at rest as well.
    TfrmShow &show = ShowWindow();
    MarkStep("show window created or reused");
    // Returns when the show has closed. PrepareStart does nothing while a show runs, so it has to
    // come after this.
    show.RunShow();
    UpdatePictureCount();
    // The same series may be started again: its start is prepared anew.
    show.PrepareStart();
}

TfrmShow &TfrmMain::ShowWindow()
{
    if (!FShow) {
        FShow = new TfrmShow(this);
        connect(FShow, &TfrmShow::Closed, this, [this] {
            // ShowSeries closes a running show just to put another in its place; that must not end
            // a program started for a show alone.
            if (FReplacingShow)
                return;
            UpdatePictureCount();
            if (FAlone) {
                close();
                Q_EMIT ShowAloneEnded();
            }
        });
    }
    return *FShow;
}

// Starts a show of the given folder without the tree, replacing one that runs. It returns while
// the show is still going, or false when the folder has no pictures or does not answer in time.
bool TfrmMain::ShowSeries(const QString &folder, bool alone)
{
    TfrmShow &show = ShowWindow();
    if (show.Showing()) {
        FReplacingShow = true;
        show.close();
        FReplacingShow = false;
    }
    // A start that names its series waits for it, but not for a folder
    // that does not answer.
    TSeriesItems items;
    const quint64 call =
        FCalls->Start<TSeriesItems>([folder] { return ScanSeriesItems(folder); },
                                    [&items](const TSeriesItems &found) { items = found; });
    // The answer writes into the local items, so the call must be dropped before this function
    // returns. The list then stays empty and the start ends with false below.
    if (!FCalls->Wait(call, SeriesStartLimit))
        FCalls->Drop(call);
    PQDiashow->SeriesFolder = folder;
    PQDiashow->Pictures = items.Pictures;
    PQDiashow->Motions = items.Motions;
    if (PQDiashow->Pictures.isEmpty()) {
        UpdatePictureCount();
        return false;
    }
    // Once set it stays set: after a start with alone true, a later one with false still closes
    // the program at the end of its show.
    FAlone = FAlone || alone;
    BeginSteps();
    show.StartShow();
    return true;
}

void TfrmMain::btCloseClick()
{
    close();
}

void TfrmMain::btDiashowOptionsClick()
{
    ExecuteOptionsDialog(this);
    // The picture folder may be another one now, so tree, preview and logo are read anew, whatever
    // the dialog ended with.
    FillSeriesTree();
    imPreview->Clear();
    ShowLogo();
    UpdatePictureCount();
    PlaySignal();
}

void TfrmMain::btInfoClick()
{
    PlaySignal();
    ShowProgramInfo(QString(), this);
}

void TfrmMain::btHelpClick()
{
    ShowHelpDialog(this);
    PlaySignal();
}

void TfrmMain::PlaySignal()
{
    PlayWaveResource(QStringLiteral("signal"), false);
}

void TfrmMain::FormKeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Return in the series tree starts the chosen series, as Start is the
    // window's default button. It starts once the tree has seen the key, so
    // that a series chosen with it is the one that plays.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Repeats of a held key are left out, so that holding Return does not start the show again as
    // soon as it has ended.
    if (enter && tvFormu->hasFocus() && !event->isAutoRepeat())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Asked when the queued call runs, not when the key came: the key may have chosen
                // a series that has no pictures or is still being counted.
                if (btStart->isEnabled())
                    btStartClick();
            },
            Qt::QueuedConnection);
}

void TfrmMain::FormClose()
{
    SaveFolderChoice();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Escape, the close button and the end of a show alone all go through close(), so the folder
    // choice is saved here for each of them.
    FormClose();
    event->accept();
}
