/*
 * Checks SettingsManager's INI store, using XDG directories redirected into a fresh temporary
 * directory for each test. The first start writes every default plus four generated passwords, and
 * later starts touch only PortType. Reading an empty or missing key writes its default back. Keys
 * are matched regardless of case against the entries Qt's reader sees. Any change in the stored
 * version resets the passwords. System-wide files supply missing keys without being copied. Bad,
 * unreadable or unwritable files leave the store answering from memory, with status 2 and
 * warnings. Files are inspected through QFile bytes or a separate QSettings, and the Messages
 * helper captures debug and warning output for checks.
 */
#include "settings/languagemanager.h"
#include "settings/settingsmanager.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

using KeyMap = QMap<QString, QString>;

// The version the store is expected to write and compare on start.
const QString version = QStringLiteral("1.0.5RC5");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // Creates missing parent directories so files can be placed under the xdgA and xdgB
    // directories.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// What Qt's own INI reader sees in the file.
KeyMap keysOf(const QString& path)
{
    // Reads the file through QSettings, so keys appear as Qt's INI reader names them. The
    // in-process copy Qt shares for a path may be what it sees.
    QSettings s(path, QSettings::IniFormat);
    KeyMap keys;
    for (const QString& key : s.allKeys())
        keys.insert(key, s.value(key).toString());
    return keys;
}

void setKeys(const QString& path, const KeyMap& keys)
{
    QSettings s(path, QSettings::IniFormat);
    for (auto it = keys.begin(); it != keys.end(); ++it)
        s.setValue(it.key(), it.value());
    // Forces the write to disk, and fails the calling test if Qt reports an error.
    s.sync();
    QCOMPARE(s.status(), QSettings::NoError);
}

// Collects the messages raised while it lives.
class Messages
{
public:
    // Only one instance may be live at a time, because the static handler writes to the single
    // `current` pointer.
    Messages() { current = this; previous = qInstallMessageHandler(collect); }
    ~Messages()
    {
        // Puts back whatever handler was installed before.
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    int count(QtMsgType type, const QString& start) const
    {
        int n = 0;
        for (const auto& m : seen)
            n += m.first == type && m.second.startsWith(start);
        return n;
    }
    bool has(QtMsgType type, const QString& start) const
    {
        for (const auto& m : seen) {
            if (m.first == type && m.second.startsWith(start))
                return true;
        }
        return false;
    }

private:
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Captured messages are not passed on to the previous handler, so they do not appear in
        // the test output.
        current->seen.append({type, text});
    }
    static inline Messages* current = nullptr;
    QtMessageHandler previous;
    QList<QPair<QtMsgType, QString>> seen;
};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Depends on XDG_CONFIG_HOME, which init() sets before each test.
    QString userFile() const { return SettingsManager::SettingsFilePath(); }
    QString systemFile(const QString& xdgDir) const
    {
        // The system-wide file under one of the directories listed in XDG_CONFIG_DIRS.
        return dir->filePath(xdgDir + QStringLiteral("/QuorvelEngineeringAB/Quorvel-GUI.ini"));
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // Set before any SettingsManager exists in the test, so the user file and system files
        // resolve inside the temporary directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->filePath("config")));
        // xdgA is listed first, so its values win over xdgB's, as
        // systemWideFileSuppliesMissingKeys expects.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir->filePath("xdgA") + ':' + dir->filePath("xdgB")));
    }

    void firstStartWritesEveryDefault()
    {
        QCOMPARE(userFile(), dir->filePath("config/QuorvelEngineeringAB/Quorvel-GUI.ini"));
        Messages messages;
        SettingsManager store;
        // This debug line is the sign that the passwords were regenerated.
        QVERIFY(messages.has(QtDebugMsg, "Passwords restored to default"));

        KeyMap keys = keysOf(userFile());
        const KeyMap expected{{"General/version", version},
                              {"General/PortType", "VCom"},
                              {"General/language", "English"},
                              {"General/RemainConnected", "1"},
                              {"General/SpeedUnits", "0"},
                              {"StartWindow/Offline", "0"},
                              {"VCom/Baudrate", "115200 baud"},
                              {"VCom/Databits", "8 bit"},
                              {"VCom/Stopbits", "1"},
                              {"VCom/Parity", "None"},
                              {"VCom/FlowControl", "Disable"}};
        // take() removes each checked key, so only the password keys should remain afterwards.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(keys.take(it.key()), it.value());

        // Four passwords: the same three lower-case letters, then 1 to 4.
        QCOMPARE(keys.size(), 4);
        // All four passwords share a random three-letter prefix and differ only in the trailing
        // digit, for example "abc1" to "abc4".
        const QString letters = keys.value("Passwords/Password1").left(3);
        QVERIFY(QRegularExpression("^[a-z]{3}$").match(letters).hasMatch());
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(keys.value(QStringLiteral("Passwords/Password%1").arg(n)), letters + QString::number(n));

        // Status 0 means the file loaded cleanly. The tests with bad files expect 2.
        QCOMPARE(store.GetSettingStatus(), 0);
        QVERIFY(!store.IsOffline());
        QVERIFY(store.RemainConnected());
        QVERIFY(store.GetCmdHandler());
        QCOMPARE(store.GetLanguageManager()->language(), QStringLiteral("English"));
        QCOMPARE(store.BaudrateList().first(), QStringLiteral("600 baud"));
        QCOMPARE(store.BaudrateList().last(), QStringLiteral("115200 baud"));
        QCOMPARE(store.StopbitsList(), (QStringList{"1", "1.5", "2"}));
    }

    void secondStartWritesOnlyPortType()
    {
        { SettingsManager first; }
        // The first start created the file. Changing PortType here makes the expected result
        // "everything as stored, with PortType set back to VCom".
        setKeys(userFile(), {{"General/PortType", "LibUsb"}});
        KeyMap expected = keysOf(userFile());
        expected["General/PortType"] = "VCom";

        {
            Messages messages;
            SettingsManager second;
            // The stored version matches, so the second start must not reset the passwords.
            QVERIFY(!messages.has(QtDebugMsg, "Passwords restored to default"));
        }
        QCOMPARE(keysOf(userFile()), expected);

        // A third start with nothing to change must leave the file byte-for-byte the same.
        const QByteArray bytes = readAll(userFile());
        { SettingsManager third; }
        QCOMPARE(readAll(userFile()), bytes);
    }

    // Qt writes a key with an empty part in its path in forms its own reader
    // refuses ("Parity\="): the file the store saves must read back well-formed.
    void savedFileReadsBack_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray common = "[VCom]\nConnection=/dev/ttyACM0\nParity=Even\nParity/x=1\n";
        // Covers a key whose path ends in a slash, and a section with no name, both alongside
        // ordinary keys.
        QTest::newRow("key name ending in a slash") << common + "Parity/=Odd\n";
        QTest::newRow("section without a name") << "[]\nSize/=Large\n" + common;
    }
    void savedFileReadsBack()
    {
        QFETCH(QByteArray, text);
        // Loading and then destroying the store makes it save the file.
        writeAll(userFile(), text);
        {
            SettingsManager store;
            QCOMPARE(store.GetSettingStatus(), 0);
        }
        const QString copy = dir->filePath("copy.ini");  // a path Qt has not parsed yet
        QVERIFY(QFile::copy(userFile(), copy));
        QSettings reread(copy, QSettings::IniFormat);
        QCOMPARE(reread.value("VCom/Connection").toString(), QStringLiteral("/dev/ttyACM0"));
        // Only the nameless entry goes; its neighbours under the same name stay.
        QCOMPARE(reread.value("VCom/Parity").toString(), QStringLiteral("Even"));
        QCOMPARE(reread.value("VCom/Parity/x").toString(), QStringLiteral("1"));
        // The nameless key is gone after the save.
        QVERIFY(!reread.allKeys().contains("VCom/Parity/"));
        QCOMPARE(reread.status(), QSettings::NoError);
    }

    // Qt reads a hand-written list with an element starting with "@" as a
    // list of variants; the value is still the whole text, not a default.
    void listWithAtSignReadsWhole()
    {
        writeAll(userFile(), "[General]\nUserLangFile=texts, @extra.txt\n");
        SettingsManager store;
        // GetValue must return the raw text of the entry, not a parsed list or the default.
        QCOMPARE(store.GetValue("General", "UserLangFile", "user_tr.txt"), QStringLiteral("texts, @extra.txt"));
    }

    void emptyOrMissingKeyGetsDefault_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // null: no key
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("expected");
        // Covers an empty value with an empty default, an empty value with a default written back,
        // a missing key, and a held value that is returned unchanged.
        QTest::newRow("empty, empty default") << "VCom" << "Connection" << "" << "" << "";
        QTest::newRow("empty, written back") << "VCom" << "Baudrate" << "" << "9600 baud" << "9600 baud";
        QTest::newRow("missing") << "General" << "UserLangFile" << QString() << "user_tr.txt" << "user_tr.txt";
        QTest::newRow("held") << "VCom" << "Connection" << "/dev/ttyACM0" << "" << "/dev/ttyACM0";
    }
    void emptyOrMissingKeyGetsDefault()
    {
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, defaultValue);
        QFETCH(QString, expected);
        { SettingsManager first; }
        // A null `stored` means the key is never written. An empty string writes the key with an
        // empty value.
        if (!stored.isNull())
            setKeys(userFile(), {{group + '/' + key, stored}});

        SettingsManager store;
        QCOMPARE(store.GetValue(group, key, defaultValue), expected);
        const KeyMap keys = keysOf(userFile());
        // After the read, the key exists with the expected value in every row, even when that
        // value is empty.
        QVERIFY(keys.contains(group + '/' + key));
        QCOMPARE(keys.value(group + '/' + key), expected);
    }

    void keysMatchRegardlessOfCase_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("heldAs"); // the entry as Qt's reader names it
        QTest::addColumn<QString>("notAs");
        // Qt writes the General group as "[%General]". A hand-written "[General]" is read as
        // top-level keys, which is why heldAs there has no group.
        QTest::newRow("Language in the General group")
            << QByteArray("[%General]\nLanguage=Swedish\n") << "General" << "language" << "Swedish"
            << "General/Language" << "General/language";
        QTest::newRow("hand-written [General] section")
            << QByteArray("[General]\nLanguage=Swedish\n") << "General" << "language" << "Swedish" << "Language"
            << "General/language";
        QTest::newRow("dialog spelling of the key")
            << QByteArray("[%General]\nlanguage=Swedish\n") << "General" << "Language" << "Swedish"
            << "General/language" << "General/Language";
        QTest::newRow("group and key in lower case")
            << QByteArray("[vcom]\nbaudrate=9600 baud\n") << "VCom" << "Baudrate" << "9600 baud" << "vcom/baudrate"
            << "VCom/Baudrate";
    }
    void keysMatchRegardlessOfCase()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, group);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(QString, heldAs);
        QFETCH(QString, notAs);
        writeAll(userFile(), file);

        SettingsManager store;
        QCOMPARE(store.GetValue(group, key, "default"), expected);
        // The language key also drives GetLanguage and the language manager.
        if (key.compare("language", Qt::CaseInsensitive) == 0) {
            QCOMPARE(store.GetLanguage(), expected);
            QCOMPARE(store.GetLanguageManager()->language(), expected);
        }
        KeyMap keys = keysOf(userFile());
        QCOMPARE(keys.value(heldAs), expected);
        QVERIFY(!keys.contains(notAs));

        // A write lands on the entry already there, readable by Qt's own reader.
        store.SetValue(group.toUpper(), key.toUpper(), "changed");
        keys = keysOf(userFile());
        QCOMPARE(keys.value(heldAs), QStringLiteral("changed"));
        QVERIFY(!keys.contains(notAs));
        QVERIFY(!keys.contains(group.toUpper() + '/' + key.toUpper()));
    }

    void offlineFlag_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("write"); // "set", "set-other-case" or "read-default"
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<bool>("afterWrite");
        QTest::addColumn<bool>("nextStart");
        // Only the exact value "1" means offline; any other text, such as "yes", counts as online.
        QTest::newRow("SetValue 1") << "0" << "set" << "1" << false << true << true;
        QTest::newRow("SetValue 0") << "1" << "set" << "0" << true << false << false;
        QTest::newRow("SetValue other text") << "1" << "set" << "yes" << true << false << false;
        // IsOffline follows a write only when the group and key are spelled exactly as the store
        // writes them; a different spelling takes effect at the next start. The same holds for a
        // default written by GetValue.
        QTest::newRow("other spelling waits for the next start")
            << "0" << "set-other-case" << "1" << false << false << true;
        QTest::newRow("default written by a read") << "0" << "read-default" << "1" << false << false << true;
    }
    void offlineFlag()
    {
        QFETCH(QString, stored);
        QFETCH(QString, write);
        QFETCH(QString, value);
        QFETCH(bool, atStart);
        QFETCH(bool, afterWrite);
        QFETCH(bool, nextStart);
        { SettingsManager first; }
        setKeys(userFile(), {{"StartWindow/Offline", stored}});

        {
            SettingsManager store;
            QCOMPARE(store.IsOffline(), atStart);
            if (write == "set") {
                store.SetValue("StartWindow", "Offline", value);
            } else if (write == "set-other-case") {
                store.SetValue("startwindow", "offline", value);
            } else {
                // An empty entry makes the read write its default.
                store.SetValue("StartWindow", "Offline", "");
                QCOMPARE(store.GetValue("StartWindow", "Offline", value), value);
            }
            QCOMPARE(store.IsOffline(), afterWrite);
        }
        SettingsManager next;
        QCOMPARE(next.IsOffline(), nextStart);
    }

    void versionRules_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("reset");
        // Only an exact match keeps the passwords. Any difference, including letter case or an
        // older version, resets them.
        QTest::newRow("equal") << version << false;
        QTest::newRow("+1 at the first difference") << "1.0.5RC6" << true;
        QTest::newRow("+1 by one more character") << "1.0.5RC5a" << true;
        QTest::newRow("older") << "1.0.5RC4" << true;
        QTest::newRow("newer by more than one") << "1.0.5RC7" << true;
        QTest::newRow("older release") << "1.0.4" << true;
        QTest::newRow("letter case differs") << "1.0.5rc5" << true;
    }
    void versionRules()
    {
        QFETCH(QString, stored);
        QFETCH(bool, reset);
        { SettingsManager first; }
        // Passwords of the form "own1" to "own4" let a reset be detected by their change.
        KeyMap custom{{"General/version", stored}};
        for (int n = 1; n <= 4; ++n)
            custom.insert(QStringLiteral("Passwords/Password%1").arg(n), QStringLiteral("own%1").arg(n));
        setKeys(userFile(), custom);
        const KeyMap before = keysOf(userFile());

        Messages messages;
        { SettingsManager store; }
        QCOMPARE(messages.has(QtDebugMsg, "Passwords restored to default"), reset);
        const KeyMap after = keysOf(userFile());
        if (!reset) {
            // Without a reset, the store changes nothing that Qt reads back.
            QCOMPARE(after, before);
            return;
        }
        QCOMPARE(after.value("General/version"), version);
        for (int n = 1; n <= 4; ++n) {
            const QString key = QStringLiteral("Passwords/Password%1").arg(n);
            // Regenerated passwords keep the digit ending but must differ from the stored ones.
            QVERIFY(after.value(key).endsWith(QString::number(n)));
            QVERIFY(after.value(key) != before.value(key));
        }
    }

    void systemWideFileSuppliesMissingKeys()
    {
        // xdgB supplies most keys, xdgA overrides Parity, and the user file holds only its own
        // Baudrate. The precedence is user, then xdgA, then xdgB.
        writeAll(systemFile("xdgB"), "[%General]\nlanguage=Swedish\n[Font]\nSize=Large\n"
                                     "[VCom]\nBaudrate=9600 baud\nParity=Odd\nConnection=/dev/ttyS0\n");
        writeAll(systemFile("xdgA"), "[VCom]\nParity=Even\n");
        writeAll(userFile(), "[VCom]\nBaudrate=57600 baud\n");
        const QByteArray systemB = readAll(systemFile("xdgB"));

        SettingsManager store;
        QCOMPARE(store.GetLanguage(), QStringLiteral("Swedish"));
        QCOMPARE(store.GetValue("VCom", "Baudrate", "x"), QStringLiteral("57600 baud")); // the user's own
        QCOMPARE(store.GetValue("VCom", "Parity", "x"), QStringLiteral("Even"));         // first directory
        QCOMPARE(store.GetValue("VCom", "Connection", ""), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(SettingsManager::ReadFontSize(), QStringLiteral("Large"));

        // Supplied, not copied: an administrator's later change still applies.
        const KeyMap user = keysOf(userFile());
        // None of the supplied values may be copied into the user file.
        for (const char* key : {"General/language", "VCom/Parity", "VCom/Connection", "Font/Size"})
            QVERIFY2(!user.contains(key), key);
        // The user file still gets the PortType the store always writes.
        QCOMPARE(user.value("General/PortType"), QStringLiteral("VCom"));
        // The system-wide file is only read, never rewritten.
        QCOMPARE(readAll(systemFile("xdgB")), systemB);

        // The user's own value wins once written.
        store.SetValue("VCom", "Parity", "None");
        QCOMPARE(store.GetValue("VCom", "Parity", "x"), QStringLiteral("None"));
    }

    void fontSizeIsOnlyRead_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("system");
        QTest::addColumn<QString>("expected");
        // "Normal" is the fallback for a missing or empty value. Any other value is returned as
        // stored, and the group and key names are matched regardless of case.
        QTest::newRow("missing") << QByteArray() << QByteArray() << "Normal";
        QTest::newRow("Large") << QByteArray("[Font]\nSize=Large\n") << QByteArray() << "Large";
        QTest::newRow("value kept as it stands") << QByteArray("[Font]\nSize=large\n") << QByteArray() << "large";
        QTest::newRow("key in another case") << QByteArray("[font]\nsize=Small\n") << QByteArray() << "Small";
        QTest::newRow("empty") << QByteArray("[Font]\nSize=\n") << QByteArray() << "Normal";
        QTest::newRow("system-wide") << QByteArray() << QByteArray("[Font]\nSize=Large\n") << "Large";
    }
    void fontSizeIsOnlyRead()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, system);
        QFETCH(QString, expected);
        if (!user.isNull())
            writeAll(userFile(), user);
        if (!system.isNull())
            writeAll(systemFile("xdgB"), system);

        QCOMPARE(SettingsManager::ReadFontSize(), expected);
        // ReadFontSize must neither create nor modify the user file.
        QCOMPARE(QFile::exists(userFile()), !user.isNull());
        QCOMPARE(readAll(userFile()), user.isNull() ? QByteArray() : user);
    }

    void badFileKeepsTheStoreWorking_data()
    {
        QTest::addColumn<bool>("directory"); // else a malformed file
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("fontSizeFirst"); // as the program starts
        // A section header missing its closing bracket.
        const QByteArray header = "[VCom\nConnection=/dev/ttyACM0\n";
        // Qt reads a section's lines only when a key is asked for.
        const QByteArray line = "[VCom]\nConnection=/dev/ttyACM0\nBaudrate\n";
        QTest::newRow("malformed") << false << header << true << false;
        QTest::newRow("malformed, font size read first") << false << header << true << true;
        QTest::newRow("line without value") << false << line << true << false;
        QTest::newRow("line without value, font size read first") << false << line << true << true;
        // A directory at the file's path makes the file unreadable and unsaveable.
        QTest::newRow("unreadable") << true << QByteArray() << false << false;
        QTest::newRow("unreadable, font size read first") << true << QByteArray() << false << true;
    }
    void badFileKeepsTheStoreWorking()
    {
        QFETCH(bool, directory);
        QFETCH(QByteArray, text);
        QFETCH(bool, saved);
        QFETCH(bool, fontSizeFirst);
        if (directory)
            QVERIFY(QDir().mkpath(userFile()));
        else
            writeAll(userFile(), text);

        Messages messages;
        if (fontSizeFirst)
            QCOMPARE(SettingsManager::ReadFontSize(), QStringLiteral("Normal"));
        SettingsManager store;
        // Status 2 is reported for each kind of bad file, together with a warning.
        QCOMPARE(store.GetSettingStatus(), 2);
        QVERIFY(messages.has(QtWarningMsg, "Settings file"));
        // A bad file must not be taken as a fresh start that resets the passwords.
        QVERIFY(!messages.has(QtDebugMsg, "Passwords restored to default"));
        // Nothing is read from a bad file, so the caller's default comes back.
        QCOMPARE(store.GetValue("VCom", "Baudrate", "9600 baud"), QStringLiteral("9600 baud"));

        store.SetValue("VCom", "Connection", "/dev/ttyUSB3");
        QCOMPARE(store.GetValue("VCom", "Connection", ""), QStringLiteral("/dev/ttyUSB3"));
        // A malformed file can be overwritten and Sync succeeds. A directory in the way cannot be,
        // so Sync fails and warns.
        QCOMPARE(store.Sync(), saved);
        QCOMPARE(messages.has(QtWarningMsg, "Settings could not be saved"), !saved);
        if (saved) // on disk, not just in the shared in-memory copy
            QVERIFY(readAll(userFile()).contains("\nConnection=/dev/ttyUSB3\n"));
    }

    void unwritableLocationLogsWarning()
    {
        writeAll(dir->filePath("blocker"), "a file where a directory should be");
        // A plain file where a directory should be means the config directory can never be
        // created.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->filePath("blocker/config")));

        Messages messages;
        SettingsManager store;
        QVERIFY(messages.has(QtWarningMsg, "Settings could not be saved"));
        // The store still serves its defaults and new values from memory.
        QCOMPARE(store.GetValue("VCom", "Baudrate", "x"), QStringLiteral("115200 baud"));
        store.SetValue("VCom", "Connection", "/dev/ttyACM1");
        QCOMPARE(store.GetValue("VCom", "Connection", ""), QStringLiteral("/dev/ttyACM1"));
        QVERIFY(!store.Sync());
    }

    // A connection retry reads the empty port name twice a second.
    void unchangedValuesAreNotRewritten()
    {
        SettingsManager store;
        // The first read writes the empty value once.
        QCOMPARE(store.GetValue("VCom", "Connection", ""), QString());  // written once
        // A save replaces the file; a second link keeps the old one to compare.
        const QByteArray watch = QFile::encodeName(dir->filePath("watch"));
        // A hard link keeps the old inode alive, so a save that replaces the file shows up as a
        // change of inode at the user file's path.
        QCOMPARE(::link(QFile::encodeName(userFile()).constData(), watch.constData()), 0);
        const auto replaced = [&] {
            // Reports a replacement if either stat fails or the two inodes differ.
            struct stat now {}, old {};
            return ::stat(QFile::encodeName(userFile()).constData(), &now) != 0 ||
                   ::stat(watch.constData(), &old) != 0 || now.st_ino != old.st_ino;
        };
        // Repeated reads of a value that is already stored empty must not save again.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(store.GetValue("VCom", "Connection", ""), QString());
        // Setting the value that is already stored does not save. Setting a different value does.
        store.SetValue("VCom", "Baudrate", "115200 baud");
        QVERIFY(!replaced());
        store.SetValue("VCom", "Baudrate", "9600 baud");
        QVERIFY(replaced());
    }

    void unwritableFileWarnsOncePerSpell()
    {
        const QString blocker = dir->filePath("blocker");
        writeAll(blocker, "a file where a directory should be");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker + "/config"));

        Messages messages;
        SettingsManager store;
        // Exactly one warning is expected at start.
        QCOMPARE(messages.count(QtWarningMsg, "Settings could not be saved"), 1);
        // Further reads and a write while saving keeps failing add no new warning.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(store.GetValue("VCom", "Connection", ""), QString());
        store.SetValue("VCom", "Connection", "/dev/ttyACM1");
        QCOMPARE(messages.count(QtWarningMsg, "Settings could not be saved"), 1);

        // Saved once the location can be written; a new failure warns again.
        QVERIFY(QFile::remove(blocker));
        QVERIFY(QDir().mkpath(blocker + "/config"));
        store.SetValue("VCom", "Connection", "/dev/ttyACM2");
        QVERIFY(store.Sync());
        // Blocking the location again after a success counts as a new failure, which warns once
        // more.
        QVERIFY(QDir(blocker).removeRecursively());
        writeAll(blocker, "a file again");
        store.SetValue("VCom", "Connection", "/dev/ttyACM3");
        QCOMPARE(messages.count(QtWarningMsg, "Settings could not be saved"), 2);
    }

    void userTextFile_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("present") << true;
        QTest::newRow("missing is no error") << false;
    }
    void userTextFile()
    {
        QFETCH(bool, exists);
        const QString path = dir->filePath("user_tr.txt");
        if (exists)
            writeAll(path, "[Texts]\nhello=hej\n");
        // The text store exists even when the file is missing: it is empty and reports no error.
        LanguageManager manager("Swedish");
        manager.setUserTextFile(path);
        QVERIFY(manager.userTexts());
        QCOMPARE(manager.userTexts()->value("Texts/hello").toString(), exists ? QStringLiteral("hej") : QString());
        QCOMPARE(manager.userTexts()->status(), QSettings::NoError);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
