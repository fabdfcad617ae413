// Supervisor access: the protected and calibration pages share one password,
// the firmware page has its own; each stays open for the rest of the run.
#include "app/mainwindow.h"
#include "console/access.h"
#include "ui_mainwindow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtDebug>

// Guards the pages on each tab change: while tabs_locked holds, the first tab is forced back;
// otherwise a guarded tab's content is hidden first and shown again only after AskPassword
// succeeds, so a refused password leaves the tab open but empty.
void MainWindow::procTabChanged(int index)
{
    Q_UNUSED(index);
    qDebug() << "Tab changed";
    if (tabs_locked) {
        ui->tabWidget->setCurrentIndex(0);
        return;
    }
    // The current index is read rather than the argument; tabs 1 and 2 share protected_unlocked,
    // so one correct entry opens both for the rest of the run, while tab 3 has its own flag.
    switch (ui->tabWidget->currentIndex()) {
    case 0:
        ui->startWidget->hide();
        ui->startWidget->show();
        break;
    case 1:
        ui->protectedWidget->hide();
        if (AskPassword(protected_unlocked, &checkProtectedPassword)) {
            protected_unlocked = true;
            ui->protectedWidget->show();
        }
        break;
    case 2:
        ui->groupBoxPC->hide();
        if (AskPassword(protected_unlocked, &checkProtectedPassword)) {
            protected_unlocked = true;
            ui->groupBoxPC->show();
        }
        break;
    case 3:
        ui->groupBoxDS->hide();
        if (AskPassword(software_unlocked, &checkSoftwarePassword)) {
            software_unlocked = true;
            ui->groupBoxDS->show();
        }
        break;
    default:
        break;
    }
}

// Returns at once when already unlocked; otherwise shows a modal dialog with a masked entry whose
// Ok button is the default, so Enter accepts.
bool MainWindow::AskPassword(bool alreadyUnlocked, bool (*check)(const QString&))
{
    if (alreadyUnlocked)
        return true;

    QDialog dialog;
    dialog.setObjectName(QStringLiteral("passwordDialog"));
    auto* label = new QLabel(tr("Enter password"), &dialog);
    auto* entry = new QLineEdit(&dialog);
    entry->setObjectName(QStringLiteral("passwordEntry"));
    entry->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(Qt::Horizontal, &dialog);
    QPushButton* ok = buttons->addButton(tr("&Ok"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(label);
    layout->addWidget(entry);
    layout->addWidget(buttons);
    dialog.setWindowTitle(label->text());
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    dialog.exec();

    // However the dialog was closed, the entry decides.
    if (check(entry->text()))
        return true;
    // Any entry the check rejects, whichever way the dialog closed, brings a warning box and
    // false; the caller then keeps the page hidden.
    QMessageBox box(QMessageBox::Warning, tr("Password error"), tr("Invalid password!"), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("passwordErrorBox"));
    box.exec();
    return false;
}
