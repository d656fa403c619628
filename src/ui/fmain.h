#pragma once

#include <QLabel>
#include <QWidget>

// The program's main window. It reads the settings when it is created and
// stores the folder choice when it closes; Esc closes it.
class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);

    // Reads the settings file and the stored folder choice into the model.
    void LoadSettings();
    // Stores the folder choice for the next run.
    void SaveFolderChoice();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormKeyDown(QKeyEvent *event);
    void FormClose();

    QLabel *FFolderLabel = nullptr;
};
