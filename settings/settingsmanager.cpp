#include "settings/settingsmanager.h"

#include "protocol/c_317_04_092_qvl_cmdhandler.h"
#include "settings/languagemanager.h"
#include "settings/settingskeys.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <QtGlobal>

#include <algorithm>
#include <utility>

namespace K = SettingsKeys;

namespace {

const QString currentVersion = QStringLiteral("1.0.5") + QStringLiteral("RC5");

QString relativeFilePath()
{
    return QStringLiteral("%1/%2.ini").arg(QLatin1String(K::Organisation), QLatin1String(K::Application));
}

// The user's own file, which the store reads and writes.
QString userConfigDir()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // XDG: an unset or relative XDG_CONFIG_HOME means ~/.config.
    const QString home = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return home;
    return QDir::homePath() + QStringLiteral("/.config");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
}

// Administrator-provided files, most important first. Qt's own fallback
// ignores XDG_CONFIG_DIRS, so the list is built here.
QStringList systemConfigDirs()
{
    QStringList dirs;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QStringList listed =
        QFile::decodeName(qgetenv("XDG_CONFIG_DIRS")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : listed) {
        if (QDir::isAbsolutePath(dir))
            dirs << dir;
    }
    if (dirs.isEmpty())
        dirs << QStringLiteral("/etc/xdg");
#else
    dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    if (!dirs.isEmpty())
        dirs.removeFirst(); // the user's own location
#endif
    return dirs;
}

QStringList systemFilePaths()
{
    const QString user = QDir::cleanPath(SettingsManager::SettingsFilePath());
    QStringList paths;
    for (const QString& dir : systemConfigDirs()) {
        const QString path = QDir::cleanPath(dir + QLatin1Char('/') + relativeFilePath());
        if (path != user && QFile::exists(path))
            paths << path;
    }
    return paths;
}

// The name in `names` equal to `wanted` regardless of letter case; an exact
// spelling wins over other spellings.
QString matching(const QStringList& names, const QString& wanted)
{
    if (names.contains(wanted))
        return wanted;
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return name;
    }
    return QString();
}

QString groupSpelling(const QSettings& s, const QString& group)
{
    const QString spelt = matching(s.childGroups(), group);
    return spelt.isEmpty() ? group : spelt;
}

// Full key path of group/key as spelt in `s`, or empty when absent. Qt's INI
// reader files the keys of a "[General]" section (as people write it by hand)
// at the top level, so the group General also looks there.
QString findKey(QSettings& s, const QString& group, const QString& key)
{
    const QString spelt = matching(s.childGroups(), group);
    if (!spelt.isEmpty()) {
        s.beginGroup(spelt);
        const QString k = matching(s.childKeys(), key);
        s.endGroup();
        if (!k.isEmpty())
            return spelt + QLatin1Char('/') + k;
    }
    if (group.compare(QLatin1String(K::General), Qt::CaseInsensitive) == 0)
        return matching(s.childKeys(), key);
    return QString();
}

// A key with an empty part in its path ("Parity/=Odd" under [VCom], any key
// under a section named "[]") cannot be read through QSettings, which drops
// such parts from every key it is given, and Qt writes some of them in a form
// its own reader refuses, so the next start would find the saved file
// malformed. They are dropped; only clearing the file reaches them.
void dropUnreachableKeys(QSettings& s)
{
    const QStringList keys = s.allKeys();
    const auto unreachable = [](const QString& key) {
        return key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.endsWith(QLatin1Char('/')) ||
               key.contains(QLatin1String("//"));
    };
    if (std::none_of(keys.begin(), keys.end(), unreachable))
        return;
    QList<QPair<QString, QVariant>> kept;
    for (const QString& key : keys) {
        if (unreachable(key))
            qWarning("Settings file %s: the entry \"%s\" has an empty key name and is dropped",
                     qUtf8Printable(s.fileName()), qUtf8Printable(key));
        else
            kept.append({key, s.value(key)});
    }
    s.clear();
    for (const auto& [key, value] : kept)
        s.setValue(key, value);
}

// Every value is text; a hand-written value with a comma reads as a list, and
// as a list of variants when an element starts with "@".
QString textOf(const QVariant& value)
{
    if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList)
        return value.toStringList().join(QLatin1String(", "));
    return value.toString();
}

QString lookupIn(const std::vector<QSettings*>& files, const QString& group, const QString& key,
                 bool skipEmpty, bool* found)
{
    for (QSettings* s : files) {
        const QString path = findKey(*s, group, key);
        if (path.isEmpty())
            continue;
        const QString value = textOf(s->value(path));
        if (skipEmpty && value.isEmpty())
            continue;
        if (found)
            *found = true;
        return value;
    }
    if (found)
        *found = false;
    return QString();
}

// Qt parses a settings file once per process while it stays unchanged: a
// later object on it reports no format error. The start-up font-size read
// parses the user's file before the store exists, so what it found is kept
// here for the store, tied to the file's size and time.
struct ParseFinding {
    QString path;
    qint64 size = -1;
    QDateTime modified;
    QSettings::Status status = QSettings::NoError;
};

ParseFinding& earlierParse()
{
    static ParseFinding finding;
    return finding;
}

ParseFinding describe(const QString& path, QSettings::Status status)
{
    const QFileInfo info(path);
    return {info.absoluteFilePath(), info.size(), info.lastModified(), status};
}

void noteParse(const QSettings& s)
{
    earlierParse() = describe(s.fileName(), s.status());
}

// The status of the user's file as its first parse in this process saw it.
QSettings::Status firstParseStatus(const QSettings& s)
{
    if (s.status() != QSettings::NoError)
        return s.status();
    const ParseFinding now = describe(s.fileName(), QSettings::NoError);
    const ParseFinding& before = earlierParse();
    if (before.path == now.path && before.size == now.size && before.modified == now.modified)
        return before.status;
    return QSettings::NoError;
}

} // namespace

SettingsManager::SettingsManager(QObject* parent)
    : QObject(parent)
{
    parityList = QStringList{"None", "Odd", "Even"};
    flowControlList = QStringList{"Disable", "Xon/Xoff", "Hardware"};
    baudrateList = QStringList{"600 baud",   "1200 baud",  "2400 baud",  "4800 baud",
                               "9600 baud",  "14400 baud", "19200 baud", "38400 baud",
                               "57600 baud", "115200 baud"};
    databitsList = QStringList{"7 bit", "8 bit"};
    stopbitsList = QStringList{"1", "1.5", "2"};

    userPath = SettingsFilePath();
    file = std::make_unique<QSettings>(userPath, QSettings::IniFormat);
    for (const QString& path : systemFilePaths())
        systemFiles.push_back(std::make_unique<QSettings>(path, QSettings::IniFormat));

    settingStatus = InitSettings();

    languageManager = new LanguageManager(GetLanguage(), this);

    remainConnected = GetValue(K::General, K::RemainConnected, K::DefaultRemainConnected).toInt() == 1;
    offline = GetValue(K::StartWindow, K::Offline, K::DefaultOffline).toInt() == 1;
    GetValue(K::General, K::SpeedUnits, K::DefaultSpeedUnits);

    cmdHandler = std::make_unique<C_317_04_092_QVL_CmdHandler>();
}

SettingsManager::~SettingsManager() = default;

QString SettingsManager::SettingsFilePath()
{
    return userConfigDir() + QLatin1Char('/') + relativeFilePath();
}

QString SettingsManager::ReadFontSize()
{
    // Read only: a missing key is not written here.
    QSettings user(SettingsFilePath(), QSettings::IniFormat);
    std::vector<std::unique_ptr<QSettings>> system;
    std::vector<QSettings*> files{&user};
    for (const QString& path : systemFilePaths()) {
        system.push_back(std::make_unique<QSettings>(path, QSettings::IniFormat));
        files.push_back(system.back().get());
    }
    bool found = false;
    const QString size = lookupIn(files, K::Font, K::Size, true, &found);
    noteParse(user);
    return found ? size : QString::fromLatin1(K::DefaultFontSize);
}

int SettingsManager::InitSettings()
{
    file->sync();
    // Qt reads a section's lines only when one of its keys is asked for: a
    // bad line inside a section shows in the status only after this.
    file->allKeys();
    const QSettings::Status status = firstParseStatus(*file);
    if (status == QSettings::AccessError || status == QSettings::FormatError) {
        qWarning("Settings file %s is %s; its defaults are not brought up to date",
                 qUtf8Printable(userPath),
                 status == QSettings::AccessError ? "unreadable" : "malformed");
        return SettingsError;
    }
    dropUnreachableKeys(*file);

    bool found = false;
    const QString stored = lookup(K::General, K::Version, false, &found);
    // Any stored version other than this one (older, newer, or the "+1" one)
    // brings the file to this version; an equal version changes nothing.
    if (!found || stored != currentVersion) {
        store(userKeyPath(K::General, K::Version), currentVersion, false);
        for (int n = 1; n <= 4; ++n) {
            store(userKeyPath(K::Passwords, QStringLiteral("Password%1").arg(n)),
                  QStringLiteral("qvl%1").arg(n), false);
        }
        qDebug("Passwords restored to default");
    }

    store(userKeyPath(K::General, K::PortType), K::PortTypeVCom, false);
    lookup(K::General, K::Language, false, &found);
    if (!found)
        store(userKeyPath(K::General, K::Language), K::LanguageEnglish, false);

    const std::pair<const char*, const char*> serialDefaults[] = {
        {K::Baudrate, K::DefaultBaudrate}, {K::Databits, K::DefaultDatabits},
        {K::Stopbits, K::DefaultStopbits}, {K::Parity, K::DefaultParity},
        {K::FlowControl, K::DefaultFlowControl}};
    for (const auto& [key, value] : serialDefaults) {
        lookup(K::VCom, key, false, &found);
        if (!found)
            store(userKeyPath(K::VCom, key), value, false);
    }
    // One sync for the whole update; a failure is logged there.
    Sync();
    return SettingsOk;
}

QString SettingsManager::GetValue(const QString& group, const QString& key, const QString& defaultValue)
{
    bool found = false;
    const QString value = lookup(group, key, true, &found);
    if (found)
        return value;
    // Missing everywhere, or empty: the default is written and read back.
    const QString path = userKeyPath(group, key);
    store(path, defaultValue);
    return textOf(file->value(path));
}

void SettingsManager::SetValue(const QString& group, const QString& key, const QString& value)
{
    store(userKeyPath(group, key), value);
    if (group == QLatin1String(K::StartWindow) && key == QLatin1String(K::Offline))
        offline = value.toInt() == 1;
}

QString SettingsManager::GetLanguage()
{
    bool found = false;
    const QString language = lookup(K::General, K::Language, false, &found);
    if (found)
        return language;
    const QString path = userKeyPath(K::General, K::Language);
    store(path, K::LanguageEnglish);
    return textOf(file->value(path));
}

bool SettingsManager::Sync()
{
    file->sync();
    if (file->status() == QSettings::NoError) {
        saveFailing = false;
        return true;
    }
    // QSettings keeps its first error for good, so after a format or access
    // error its status no longer tells about this attempt. A fresh object on
    // the same file shares the unsaved values; its sync reports on them, and
    // the store carries on with it.
    auto fresh = std::make_unique<QSettings>(userPath, QSettings::IniFormat);
    fresh->sync();
    const bool saved = fresh->status() == QSettings::NoError;
    file = std::move(fresh);
    // Once per spell of failures: a retry loop reads settings twice a second.
    if (!saved && !saveFailing)
        qWarning("Settings could not be saved to %s", qUtf8Printable(userPath));
    saveFailing = !saved;
    return saved;
}

ICmdHandler* SettingsManager::GetCmdHandler() const
{
    return cmdHandler.get();
}

void SettingsManager::store(const QString& path, const QString& value, bool syncNow)
{
    // An unchanged value is not written again: each sync rewrites the whole file.
    if (file->contains(path) && textOf(file->value(path)) == value)
        return;
    file->setValue(path, value);
    if (syncNow)
        Sync();
}

QString SettingsManager::userKeyPath(const QString& group, const QString& key) const
{
    const QString existing = findKey(*file, group, key);
    if (!existing.isEmpty())
        return existing;
    return groupSpelling(*file, group) + QLatin1Char('/') + key;
}

QString SettingsManager::lookup(const QString& group, const QString& key, bool skipEmpty, bool* found) const
{
    std::vector<QSettings*> files{file.get()};
    for (const auto& s : systemFiles)
        files.push_back(s.get());
    return lookupIn(files, group, key, skipEmpty, found);
}
