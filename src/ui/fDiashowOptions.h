#pragma once

#include "ui/BorderlessDialog.h"

#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class TSpinEdit;

// The texts of the transition list, position = effect number; the last one
// stands for a random effect.
const QStringList &TransitionItems();

// Position in the items of the one equal to the file name: an item equal
// with letter case wins over one equal without; -1 when none is equal.
int FindSoundItem(const QStringList &items, const QString &fileName);

// Names in the sound folder that match "*.wav", "*.mid", "*.mp3" and "*.wma"
// (letter case aside), in that order of patterns and each in the order the
// system lists them; folders count, names beginning with "." do not.
QStringList SoundFileNames(const QString &soundFolder);

// The options dialog: seconds per picture, transition, music, display quality
// and picture folder for the current run; opens the picture folder and creates
// a desktop shortcut. Writes the model and FolderChoice only through
// StoreControls.
class TfrmDiashowOptions : public TBorderlessDialog
{
    Q_OBJECT
public:
    explicit TfrmDiashowOptions(QWidget *owner = nullptr);

    // Fills and shows the dialog modally; true when it was closed with OK, and
    // the settings have then been stored.
    bool Execute();

    void FillSoundList();
    void LoadControls();
    void StoreControls();

    void btBilderordnerOpenClick();
    void btShortcutClick();

    // Lets tests see what "Öffnen" starts instead of starting it.
    using TRunProgram = std::function<void(const QString &path, const QStringList &arguments)>;
    void SetRunProgram(TRunProgram run) { FRunProgram = std::move(run); }

    QLabel *Label2;
    QLabel *Label9;
    TSpinEdit *eAnzeigedauer;
    QLabel *Label10;
    QComboBox *eBildwechsel;
    QLabel *Label1;
    QComboBox *eSound;
    QCheckBox *eZoomFilter;
    QLabel *Label3;
    QComboBox *eBildordner;
    QToolButton *btBilderordnerOpen;
    QLabel *Label26;
    QPushButton *btShortcut;
    QPushButton *btnOK;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TRunProgram FRunProgram;
};

// Creates the options dialog over the main window, runs it and frees it; true
// when it was closed with OK.
bool ExecuteOptionsDialog(QWidget *mainWindow);
