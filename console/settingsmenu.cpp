// The Options menu's settings dialog, and the language installed while the
// window is built.
#include "app/mainwindow.h"
#include "app/sessionlog.h"
#include "console/languagechoice.h"
#include "link/vcom.h"
#include "settings/languagemanager.h"
#include "settings/settingsdialog.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtDebug>

namespace K = SettingsKeys;

void MainWindow::procChangeSettings(bool checked)
{
    Q_UNUSED(checked);
    if (pSettings->GetValue(K::General, K::PortType, K::PortTypeVCom) != QLatin1String(K::PortTypeVCom))
        return;
    const QString portBefore = pSettings->GetValue(K::VCom, K::Connection, QString());

    QPointer<SettingsDialog> dialog = new SettingsDialog(this, pSettings, tr("Settings Dialog"));
    connect(pVirtualPort, &VCom::sig_EnumerationChanged, dialog.data(), &SettingsDialog::procEnumerationChanged);
    SESSION_LOG(pLog, QStringLiteral("MAIN: Options->Settings selected"));
    dialog->setEditable(pSettings->IsOffline() || !pVirtualPort->IsOpen());
    dialog->procEnumerationChanged(pVirtualPort->PortList());

    const int result = dialog->exec();
    const bool savedToDisk = !dialog || dialog->savedToDisk();
    // A new dialog is made for every opening; the used one goes now rather
    // than staying under the window until it closes.
    delete dialog.data();
    if (result != QDialog::Accepted)
        return;

    if (portBefore != pVirtualPort->portName && pVirtualPort->IsOpen()) {
        const QString current = pVirtualPort->portName;
        pVirtualPort->Close();
        pVirtualPort->OpenPort(current);
    }
    if (!savedToDisk)
        SESSION_LOG(pLog, QStringLiteral("Settings could not be saved to disk"));
    SESSION_LOG(pLog, QStringLiteral("Settings changed"));
    emit sig_SettingsChanged();
}

void MainWindow::InitLanguage()
{
    // The catalogues live in their own resource library; this also keeps the
    // linker from dropping it.
    Q_INIT_RESOURCE(translations);

    const QString stored = pSettings->GetLanguage();
    const LanguageChoice choice = chooseLanguage(stored);
    if (!choice.known)
        qWarning().noquote() << "Unknown language" << (QLatin1Char('"') + stored + QLatin1Char('"')) << "in the settings; English is used";
    if (loadCatalogue(translator, choice.catalogue))
        QCoreApplication::installTranslator(&translator);

    const QString userFile = pSettings->GetValue(K::General, K::UserLangFile, K::DefaultUserLangFile);
    pSettings->GetLanguageManager()->setUserTextFile(userFile);
    SESSION_LOG(pLog, QStringLiteral("Language initialised"));
}
