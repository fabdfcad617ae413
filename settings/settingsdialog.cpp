#include "settings/settingsdialog.h"

#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"
#include "ui_settingsdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QtDebug>

namespace K = SettingsKeys;

namespace {

// Exact, case-sensitive choice of the stored text; -1 (no entry) otherwise.
void selectExact(QComboBox* box, const QString& text)
{
    int index = -1;
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i) == text) {
            index = i;
            break;
        }
    }
    box->setCurrentIndex(index);
}

void fillAndSelect(QComboBox* box, const QStringList& entries, const QString& stored)
{
    box->clear();
    box->addItems(entries);
    selectExact(box, stored);
}

} // namespace

SettingsDialog::SettingsDialog(QWidget* parent, SettingsManager* settingsStore, const QString& title)
    : QDialog(parent), ui(new Ui::SettingsDialog), settings(settingsStore)
{
    ui->setupUi(this);
    setWindowTitle(title);

    // Built here rather than taken from the platform so that they read
    // "Save" and "Cancel" and follow the installed catalogue.
    ui->buttonBox->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    saveButton()->setText(tr("Save"));
    cancelButton()->setText(tr("Cancel"));

    // Save closes the dialog itself once the value is stored, so that a
    // failure can still be shown while the dialog is up.
    disconnect(ui->buttonBox, &QDialogButtonBox::accepted, this, nullptr);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &SettingsDialog::procButtonSaveClicked);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &SettingsDialog::procButtonCancelClicked);

    fillSerialParameters();
    fillHiddenGeneralGroup();
    setEditable(false);
}

SettingsDialog::~SettingsDialog()
{
    delete ui;
}

QPushButton* SettingsDialog::saveButton() const
{
    return ui->buttonBox->button(QDialogButtonBox::Save);
}

QPushButton* SettingsDialog::cancelButton() const
{
    return ui->buttonBox->button(QDialogButtonBox::Cancel);
}

void SettingsDialog::fillSerialParameters()
{
    const QString group = QLatin1String(K::VCom);
    fillAndSelect(ui->comboBoxBaudrate, settings->BaudrateList(), settings->GetValue(group, K::Baudrate, QString()));
    fillAndSelect(ui->comboBoxDatabits, settings->DatabitsList(), settings->GetValue(group, K::Databits, QString()));
    fillAndSelect(ui->comboBoxStopbits, settings->StopbitsList(), settings->GetValue(group, K::Stopbits, QString()));
    fillAndSelect(ui->comboBoxParity, settings->ParityList(), settings->GetValue(group, K::Parity, QString()));
    fillAndSelect(ui->comboBoxFlowControl, settings->FlowControlList(),
                  settings->GetValue(group, K::FlowControl, QStringLiteral("None")));

    remainConnectedShown =
        settings->GetValue(K::General, K::RemainConnected, K::DefaultRemainConnected) == QLatin1String("1");
    ui->checkBoxRemainConnected->setChecked(remainConnectedShown);
}

// The second group is never shown; its values are only read.
void SettingsDialog::fillHiddenGeneralGroup()
{
    selectExact(ui->comboBoxLanguage, settings->GetValue(K::General, QStringLiteral("Language"), K::LanguageEnglish));
    ui->checkBoxDemo->setChecked(settings->GetValue(K::General, K::Demo, K::DefaultDemo) == QLatin1String("1"));
    selectExact(ui->comboBoxSpeedUnits, settings->GetValue(K::General, K::SpeedUnits, QStringLiteral("1")));
    selectExact(ui->comboBoxFontSize, settings->GetValue(K::Font, K::Size, K::DefaultFontSize));
    ui->groupBoxGeneral->hide();
}

void SettingsDialog::setEditable(bool on)
{
    editable = on;
    ui->groupBoxSerialCom->setEnabled(on);
    ui->labelConnection->setEnabled(on);
    ui->comboBoxPortlist->setEnabled(on);
    for (QWidget* w : {static_cast<QWidget*>(ui->labelBaudrate), static_cast<QWidget*>(ui->comboBoxBaudrate),
                       static_cast<QWidget*>(ui->labelDatabits), static_cast<QWidget*>(ui->comboBoxDatabits),
                       static_cast<QWidget*>(ui->labelStopbits), static_cast<QWidget*>(ui->comboBoxStopbits),
                       static_cast<QWidget*>(ui->labelParity), static_cast<QWidget*>(ui->comboBoxParity),
                       static_cast<QWidget*>(ui->labelFlowcontrol), static_cast<QWidget*>(ui->comboBoxFlowControl)})
        w->setEnabled(false);
    saveButton()->setVisible(on);
}

void SettingsDialog::procEnumerationChanged(QStringList list)
{
    // A new list also drops an unsaved choice in favour of the stored port.
    fillAndSelect(ui->comboBoxPortlist, list, settings->GetValue(K::VCom, K::Connection, QString()));
}

void SettingsDialog::procButtonSaveClicked()
{
    // Without Save on screen nothing may be stored, whatever accepted the box.
    if (!editable) {
        reject();
        return;
    }
    const QString port =
        ui->comboBoxPortlist->currentIndex() < 0 ? QString() : ui->comboBoxPortlist->currentText();
    settings->SetValue(K::VCom, K::Connection, port);
    // Stored only when the operator changed it, so an untouched dialog writes the port alone.
    const bool remain = ui->checkBoxRemainConnected->isChecked();
    if (remain != remainConnectedShown)
        settings->SetValue(K::General, K::RemainConnected, remain ? QStringLiteral("1") : QStringLiteral("0"));

    // Written first, then forced to disk, so the choice survives this run.
    saved = settings->Sync();
    if (!saved) {
        qWarning().noquote() << "Settings dialog: the chosen port" << port << "could not be saved to disk";
        QMessageBox box(QMessageBox::Warning, tr("Settings not saved"),
                        tr("The settings could not be written to disk. The chosen port is used until the "
                           "program is closed."),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("settingsNotSavedBox"));
        box.exec();
    }
    accept();
}

void SettingsDialog::procButtonCancelClicked()
{
    // Nothing to undo: values are written by Save only.
}
