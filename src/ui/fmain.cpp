#include "fmain.h"

#include "PQProg.h"
#include "Settings.h"
#include "pqDiashow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

TfrmMain::TfrmMain(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("PQS Vuridev"));
    resize(640, 480);
    setMinimumSize(250, 150);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    setFont(font);
    auto *layout = new QVBoxLayout(this);
    FFolderLabel = new QLabel(this);
    FFolderLabel->setObjectName(QStringLiteral("lbPictureFolder"));
    layout->addWidget(FFolderLabel);
    FormCreate();
}

void TfrmMain::LoadSettings()
{
    ::LoadSettings(*PQDiashow, FolderChoice, PQProg->ProgramFolder(), PQProg->RegistryKey);
}

void TfrmMain::SaveFolderChoice()
{
    // A store that cannot be written must not keep the program from ending.
    ::SaveFolderChoice(FolderChoice, PQProg->RegistryKey);
}

void TfrmMain::FormCreate()
{
    LoadSettings();
    FFolderLabel->setText(PQDiashow->PictureFolder);
}

void TfrmMain::FormKeyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
}

void TfrmMain::FormClose()
{
    SaveFolderChoice();
}

void TfrmMain::keyPressEvent(QKeyEvent *event)
{
    FormKeyDown(event);
    QWidget::keyPressEvent(event);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}
