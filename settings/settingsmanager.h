#ifndef SETTINGSMANAGER_H
#define SETTINGSMANAGER_H

// The settings store: owns the INI settings file for the whole run, brings it
// up to date at construction, and hands out the command handler and the
// translation loader. Every value is text; key names match without regard to
// letter case.

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class QSettings;
class LanguageManager;
class ICmdHandler;
class C_317_04_092_QVL_CmdHandler;

class SettingsManager : public QObject
{
    Q_OBJECT
public:
    enum settingStatusType { SettingsOk = 0, SettingsError = 2 };

    explicit SettingsManager(QObject* parent = nullptr);
    ~SettingsManager() override;

    int InitSettings();
    QString GetValue(const QString& group, const QString& key, const QString& defaultValue);
    void SetValue(const QString& group, const QString& key, const QString& value);
    QString GetLanguage();

    // Writes pending changes to disk and checks the result; a failure is logged.
    bool Sync();

    bool IsOffline() const { return offline; }
    // Offline or not for this run only, the stored choice untouched (the
    // command line's --offline and --port).
    void OverrideOffline(bool on) { offline = on; }
    bool RemainConnected() const { return remainConnected; }
    const QStringList& ParityList() const { return parityList; }
    const QStringList& FlowControlList() const { return flowControlList; }
    const QStringList& BaudrateList() const { return baudrateList; }
    const QStringList& DatabitsList() const { return databitsList; }
    const QStringList& StopbitsList() const { return stopbitsList; }
    ICmdHandler* GetCmdHandler() const;
    LanguageManager* GetLanguageManager() const { return languageManager; }
    int GetSettingStatus() const { return settingStatus; }

    // The file the store reads and writes; the start-up font-size read uses it too.
    static QString SettingsFilePath();
    static QString ReadFontSize();

private:
    // Writes one value to the user's file, synced and checked unless the
    // caller syncs a batch itself.
    void store(const QString& path, const QString& value, bool syncNow = true);
    // Where group/key lives in the user's file, or where a new entry goes.
    QString userKeyPath(const QString& group, const QString& key) const;
    // Value from the user's file, else from the first system-wide file holding
    // it; with skipEmpty an empty value counts as missing.
    QString lookup(const QString& group, const QString& key, bool skipEmpty, bool* found) const;

    QString userPath;
    std::unique_ptr<QSettings> file;
    std::vector<std::unique_ptr<QSettings>> systemFiles;
    LanguageManager* languageManager = nullptr;
    std::unique_ptr<C_317_04_092_QVL_CmdHandler> cmdHandler;
    std::atomic<bool> offline{false};
    bool remainConnected = false;
    QStringList parityList;
    QStringList flowControlList;
    QStringList baudrateList;
    QStringList databitsList;
    QStringList stopbitsList;
    int settingStatus = SettingsOk;
    bool saveFailing = false;  // the last save failed; warned already
};

#endif
