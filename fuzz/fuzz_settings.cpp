// The settings file on any text, loaded the way the program starts (the font
// size read first, then the store) or by the store alone, as the tests and
// other front ends do. Loading never crashes; a file Qt's own
// reader finds malformed is reported through the store's status and a
// well-formed one is not; the font size always yields a known style; and what
// the store hands out it reads back the same after a restart from the file it
// left behind.

#include "fuzzinput.h"

#include "app/startup.h"
#include "settings/settingskeys.h"
#include "settings/settingsmanager.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <map>
#include <utility>

using fuzzinput::check;
namespace K = SettingsKeys;

namespace {

QTemporaryDir* scratch = nullptr;
int runs = 0;

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
          "scratch file not written");
}

// Every fresh path is parsed from disk: Qt keeps a parsed file for its path.
QString freshHome()
{
    return scratch->filePath(QString::number(++runs));
}

QString userFileIn(const QString& home)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
    return SettingsManager::SettingsFilePath();
}

bool malformed(const QString& home, const QByteArray& text)
{
    const QString path = home + QStringLiteral("/reference.ini");
    writeFile(path, text);
    // Qt reads a section's lines only when a key is asked for.
    QSettings reference(path, QSettings::IniFormat);
    reference.allKeys();
    return reference.status() == QSettings::FormatError;
}

using Values = std::map<std::pair<QString, QString>, QString>;

// The values the program asks for, with the defaults it passes.
Values valuesOf(SettingsManager& store)
{
    static const std::pair<const char*, const char*> general[] = {
        {K::Version, ""}, {K::PortType, K::PortTypeVCom}, {K::RemainConnected, K::DefaultRemainConnected},
        {K::SpeedUnits, K::DefaultSpeedUnits}, {K::UserLangFile, K::DefaultUserLangFile}};
    static const std::pair<const char*, const char*> vcom[] = {
        {K::Baudrate, K::DefaultBaudrate}, {K::Databits, K::DefaultDatabits}, {K::Stopbits, K::DefaultStopbits},
        {K::Parity, K::DefaultParity},     {K::FlowControl, K::DefaultFlowControl}, {K::Connection, ""}};
    Values values;
    auto get = [&](const char* group, const char* key, const char* fallback) {
        values[{QLatin1String(group), QLatin1String(key)}] =
            store.GetValue(QLatin1String(group), QLatin1String(key), QLatin1String(fallback));
    };
    for (const auto& [key, fallback] : general)
        get(K::General, key, fallback);
    for (const auto& [key, fallback] : vcom)
        get(K::VCom, key, fallback);
    get(K::StartWindow, K::Offline, K::DefaultOffline);
    for (int n = 1; n <= 4; ++n) {
        const QString key = QStringLiteral("Password%1").arg(n);
        values[{QLatin1String(K::Passwords), key}] = store.GetValue(QLatin1String(K::Passwords), key, QString());
    }
    values[{QLatin1String(K::General), QLatin1String(K::Language)}] = store.GetLanguage();
    return values;
}

// Starts as the program does, or with the store alone as the tests and
// other front ends do; the store's status must match Qt's own verdict.
Values start(const QString& home, const QByteArray& text, bool fontSizeFirst, bool* ok)
{
    const bool bad = malformed(home, text);
    writeFile(userFileIn(home), text);

    if (fontSizeFirst) {
        const QString size = SettingsManager::ReadFontSize();
        check(!size.isEmpty(), "no font size");
        const QString sheet = fontSizeStyleSheet(size);
        check(sheet.isEmpty() == (size != QLatin1String("Small") && size != QLatin1String("Normal") &&
                                  size != QLatin1String("Large")),
              "font size style");
    }

    SettingsManager store;
    check(store.GetSettingStatus() == (bad ? SettingsManager::SettingsError : SettingsManager::SettingsOk),
          bad ? "malformed settings file not reported" : "well-formed settings file reported as malformed");
    Values values = valuesOf(store);
    if (!bad) {
        check(values[{QLatin1String(K::General), QLatin1String(K::Version)}] == QLatin1String("1.0.5RC5"),
              "version not brought up to date");
        check(values[{QLatin1String(K::General), QLatin1String(K::PortType)}] == QLatin1String(K::PortTypeVCom),
              "port type not the serial port");
    }
    check(bad || store.Sync(), "settings not saved");
    *ok = !bad;
    return values;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(fuzzinput::silentHandler);
    // Every save syncs the file to disk; in memory that costs nothing.
    const QString shm = QStringLiteral("/dev/shm");
    scratch = QFileInfo(shm).isWritable() ? new QTemporaryDir(shm + QStringLiteral("/quorvel-fuzz-XXXXXX"))
                                          : new QTemporaryDir();
    check(scratch->isValid(), "no scratch folder");
    std::atexit([] { delete scratch; });  // libFuzzer ends by exit()
    // No administrator's files: only the text under test is read.
    const QString none = scratch->filePath(QStringLiteral("system"));
    QDir().mkpath(none);
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(none));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    const QString first = freshHome();
    bool firstOk = false;
    const Values before = start(first, text, size % 2 == 0, &firstOk);

    // A restart from what the store left behind.
    QFile left(userFileIn(first));
    check(left.open(QIODevice::ReadOnly), "settings file gone");
    const QByteArray saved = left.readAll();
    left.close();
    const QString second = freshHome();
    bool secondOk = false;
    const Values after = start(second, saved, true, &secondOk);
    check(secondOk || !firstOk, "a well-formed file saved as a malformed one");
    if (firstOk && secondOk)
        check(before == after, "values differ after a restart");

    QDir(first).removeRecursively();
    QDir(second).removeRecursively();
    return 0;
}
