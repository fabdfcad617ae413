#ifndef SETTINGSDIALOG_H
#define SETTINGSDIALOG_H

// The "GUI Settings" dialog: shows the stored serial line parameters and lets
// the operator choose the serial port (and the keep-supervisor-level switch)
// while the port is closed. The line parameters are shown, never edited.

#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;
class SettingsManager;

namespace Ui {
class SettingsDialog;
}

class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    SettingsDialog(QWidget* parent, SettingsManager* settings, const QString& title);
    ~SettingsDialog() override;

    // Port list, keep-supervisor switch and Save are usable only when editable;
    // the line parameters never are.
    void setEditable(bool editable);

    Ui::SettingsDialog* form() const { return ui; }
    QPushButton* saveButton() const;
    QPushButton* cancelButton() const;
    // False when the last Save could not be written to disk.
    bool savedToDisk() const { return saved; }

public slots:
    void procEnumerationChanged(QStringList list);
    void procButtonSaveClicked();
    void procButtonCancelClicked();

private:
    void fillSerialParameters();
    void fillHiddenGeneralGroup();

    Ui::SettingsDialog* ui = nullptr;
    SettingsManager* settings = nullptr;
    bool editable = false;
    bool remainConnectedShown = false;
    bool saved = true;
};

#endif
