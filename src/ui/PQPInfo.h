#pragma once

#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;
class TBevelPanel;

// The maker's web site, set when the program is built: the short form shown
// and the full form opened.
QString MakerWebAddressShort();
QString MakerWebAddress();

// The program information dialog: icon, title, version, copyright, the maker's
// name and a link to the maker's web site.
class TPQPInfoFRM : public QDialog
{
    Q_OBJECT
public:
    explicit TPQPInfoFRM(QWidget *owner = nullptr);

    // Fills the labels (an empty title shows the product name) and shows the
    // dialog modally; returns when it is closed.
    void FillAndShow(const QString &title);

    void lbInternetClick();

    // Lets tests see which address would open instead of opening it.
    using TUrlOpener = std::function<void(const QUrl &url)>;
    void SetUrlOpener(TUrlOpener opener) { FOpenUrl = std::move(opener); }

    TBevelPanel *Panel1;
    QWidget *Shape2;
    QLabel *ProgramIcon;
    QLabel *Label2;
    QLabel *lbtitle;
    QLabel *lbVersion;
    QLabel *lbCopyright;
    QLabel *lbInternet;
    QPushButton *btOK;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TUrlOpener FOpenUrl;
};

// Creates the information dialog over the main window (the active window when
// none is given), fills and shows it, and frees it when it is closed.
void ShowProgramInfo(const QString &title, QWidget *mainWindow = nullptr);
