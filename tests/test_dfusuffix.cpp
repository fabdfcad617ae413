// DFU suffix: our own trailer reader against fixed vectors and the real
// dfu-suffix, and the stage that hands a suffixed private copy to the
// download tool while leaving the operator's file alone.

#include "firmware/dfusuffix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace {

// A trailer made by Debian's dfu-suffix 0.11 for an empty file with -v 3f41 -p 6a2c.
const QByteArray kToolSuffixOfEmptyFile = QByteArray::fromHex("ffff2c6a413f0001554644 10 c4993eb3");

// Deterministic bytes for a given size and seed: the seed is mixed by multiplication, then each
// byte takes bits 16 to 23 of a linear congruential step.
QByteArray firmwareBytes(int size, int seed)
{
    QByteArray bytes(size, '\0');
    uint32_t x = uint32_t(seed) * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are created first, so data rows can name files in folders that do not exist
    // yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed check here records the failure and returns from this helper only; the calling test
    // carries on.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

struct ToolResult {
    // Stays -1 when the tool did not finish in time or did not exit normally.
    int exitCode = -1;
    QByteArray err;
};

// Runs the real dfu-suffix directly, as an oracle for the tests.
ToolResult realDfuSuffix(const QStringList& args)
{
    QProcess p;
    // Started by name, so it resolves through PATH, which lets PathOverride put scripts in front
    // of the real tool.
    p.start(QStringLiteral("dfu-suffix"), args);
    ToolResult r;
    if (!p.waitForFinished(20000))
        return r;
    // A crash is folded into -1, so only a normal exit's code is compared.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = p.readAllStandardError();
    return r;
}

// PATH for the duration of one test.
class PathOverride {
public:
    // The destructor restores the old value, also when a QVERIFY leaves the test early.
    explicit PathOverride(const QByteArray& path) : m_old(qgetenv("PATH")) { qputenv("PATH", path); }
    ~PathOverride() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

// Writes a shell script and sets all execute bits; an empty return means it could not be written,
// which callers check.
QString writeStandIn(const QString& binDir, const QString& name, const QByteArray& body)
{
    QDir().mkpath(binDir);
    const QString path = binDir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return path;
}

}  // namespace

class TestDfuSuffix : public QObject {
    Q_OBJECT

private slots:
    void crcIsDfuCrc32()
    {
        // Standard CRC-32 check value 0xCBF43926, without its final inversion.
        QCOMPARE(dfuCrc32(QByteArray("123456789"), 9), uint32_t(0x340BC6D9));
        // No bytes processed leaves the initial register value of 0xFFFFFFFF.
        QCOMPARE(dfuCrc32(QByteArray(), 0), uint32_t(0xFFFFFFFF));
    }

    void readsTrailerOfTheRealTool()
    {
        // The input is a bare trailer, the tool's output for an empty file.
        const DfuSuffixReading r = readDfuSuffix(kToolSuffixOfEmptyFile);
        QCOMPARE(r.state, DfuSuffixState::Valid);
        QCOMPARE(r.suffix.bcdDevice, uint16_t(0xffff));
        QCOMPARE(r.suffix.idProduct, uint16_t(0x6a2c));
        QCOMPARE(r.suffix.idVendor, uint16_t(0x3f41));
        QCOMPARE(r.suffix.bcdDFU, uint16_t(0x0100));
        QCOMPARE(r.suffix.length, uint8_t(16));
        QCOMPARE(r.suffix.crc, uint32_t(0xb33e99c4));
        QVERIFY(r.suffix.fitsQuorvel());
    }

    void readerAgreesWithTheRealTool_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<int>("expected");

        const QByteArray body = firmwareBytes(3000, 1);
        // The suffix comes from the real tool, so the reader is checked against data it did not
        // make.
        const QByteArray suffixed = body + suffixFor(body);
        QByteArray badCrc = suffixed;
        // The last byte belongs to the stored CRC; flipping its low bit must give BadCrc.
        badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 0x01);
        QByteArray badBody = suffixed;
        // A flipped byte inside the body changes the computed CRC, so it no longer matches the
        // stored one.
        badBody[100] = char(badBody.at(100) ^ 0x80);
        QByteArray badLength = suffixed;
        // The byte just before the 4-byte CRC holds the suffix length; at 15 the reader treats the
        // trailer as absent, not as damaged.
        badLength[badLength.size() - 5] = char(15);

        QTest::newRow("no suffix") << body << int(DfuSuffixState::Absent);
        QTest::newRow("valid") << suffixed << int(DfuSuffixState::Valid);
        QTest::newRow("stored CRC damaged") << badCrc << int(DfuSuffixState::BadCrc);
        QTest::newRow("image byte damaged") << badBody << int(DfuSuffixState::BadCrc);
        QTest::newRow("length not 16") << badLength << int(DfuSuffixState::Absent);
        // One byte shorter than a suffix, too short to hold one.
        QTest::newRow("shorter than a suffix") << kToolSuffixOfEmptyFile.mid(1) << int(DfuSuffixState::Absent);
        QTest::newRow("suffix only") << kToolSuffixOfEmptyFile << int(DfuSuffixState::Valid);
    }

    void readerAgreesWithTheRealTool()
    {
        QFETCH(QByteArray, image);
        QFETCH(int, expected);
        QCOMPARE(int(readDfuSuffix(image).state), expected);

        const QString path = QDir::current().filePath(QStringLiteral("oracle.bin"));
        writeFile(path, image);
        const ToolResult check = realDfuSuffix({QStringLiteral("-c"), path});
        // The tool's check passes exactly when the reader says Valid, so Absent and BadCrc must
        // both fail it.
        QCOMPARE(check.exitCode == 0, expected == int(DfuSuffixState::Valid));
    }

    // Takes its rows from pathCases.
    void addsSuffixToACopy_data() { pathCases(); }
    void addsSuffixToACopy()
    {
        QFETCH(QString, path);
        const QByteArray original = firmwareBytes(5000, 2);
        writeFile(path, original);

        // The old tool's message is gone: 0.11 fails the check with other words,
        // so looking for "No valid DFU suffix" would never add a suffix.
        const ToolResult check = realDfuSuffix({QStringLiteral("-c"), path});
        QVERIFY(check.exitCode != 0);
        QVERIFY(!check.err.contains("No valid DFU suffix"));

        DfuSuffixStage stage;
        // On failure the stage's own error text is shown.
        QVERIFY2(stage.prepare(path), qPrintable(stage.errorText()));
        QVERIFY(stage.suffixAdded());
        // A copy elsewhere with the same file name, so the operator's path is never written to.
        QVERIFY(QFileInfo(stage.preparedPath()) != QFileInfo(path));
        QCOMPARE(QFileInfo(stage.preparedPath()).fileName(), QFileInfo(path).fileName());

        const QByteArray handedOn = readFile(stage.preparedPath());
        // Exactly one suffix of DFU_SUFFIX_SIZE bytes follows the untouched body.
        QCOMPARE(handedOn.size(), original.size() + DFU_SUFFIX_SIZE);
        QVERIFY(handedOn.startsWith(original));
        const DfuSuffixReading r = readDfuSuffix(handedOn);
        QCOMPARE(r.state, DfuSuffixState::Valid);
        QCOMPARE(r.suffix.idVendor, uint16_t(0x3f41));
        QCOMPARE(r.suffix.idProduct, uint16_t(0x6a2c));
        QCOMPARE(realDfuSuffix({QStringLiteral("-c"), stage.preparedPath()}).exitCode, 0);

        // The operator's file is byte for byte what was written.
        QCOMPARE(readFile(path), original);
    }

    void handsOnAnExistingSuffixUnchanged_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("identity");
        // Quotes, blanks, "$( )" and non-ASCII in these paths must reach the tool unchanged.
        const QString dir = QDir::current().filePath(QStringLiteral("has suffix/Brännö \"x\"/"));
        // The tool adds the suffix with both ids, with neither, or with the vendor only; the stage
        // accepts each as it is.
        QTest::newRow("our identity") << dir + "fw 'one'.ubl" << QStringList{"-v", "3f41", "-p", "6a2c"};
        QTest::newRow("any device") << dir + "fw två.ubl" << QStringList();
        QTest::newRow("our vendor, any product") << dir + "fw $(three).ubl" << QStringList{"-v", "3f41"};
    }
    void handsOnAnExistingSuffixUnchanged()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, identity);
        writeFile(path, firmwareBytes(4000, 3));
        QCOMPARE(realDfuSuffix(identity + QStringList{QStringLiteral("-a"), path}).exitCode, 0);
        const QByteArray original = readFile(path);
        QCOMPARE(readDfuSuffix(original).state, DfuSuffixState::Valid);

        DfuSuffixStage stage;
        QVERIFY2(stage.prepare(path), qPrintable(stage.errorText()));
        QVERIFY(!stage.suffixAdded());
        QVERIFY(QFileInfo(stage.preparedPath()) != QFileInfo(path));
        // No suffix added, so the copy is identical to the input.
        QCOMPARE(readFile(stage.preparedPath()), original);
        QCOMPARE(readFile(path), original);
    }

    void copyLivesAsLongAsTheStage()
    {
        const QString path = QDir::current().filePath(QStringLiteral("lifetime.ubl"));
        writeFile(path, firmwareBytes(100, 4));
        QString copy;
        {
            DfuSuffixStage stage;
            QVERIFY(stage.prepare(path));
            copy = stage.preparedPath();
            QVERIFY(QFile::exists(copy));
        }
        // The copy is removed with the stage, so preparedPath is valid only while the stage lives;
        // the original stays.
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(path));
    }

    void failsOnBadInput_data()
    {
        QTest::addColumn<QString>("path");
        // A null array writes no file, while QByteArray("") is empty but not null, so the "empty
        // file" row creates a zero-length file.
        QTest::addColumn<QByteArray>("content");  // written to path unless null

        const QString dir = QDir::current().filePath(QStringLiteral("bad input/"));
        const QByteArray body = firmwareBytes(2000, 5);
        QByteArray badCrc = body + suffixFor(body);
        badCrc[10] = char(badCrc.at(10) ^ 0x10);
        QByteArray foreign = body;
        // A hand-written trailer with another identity and a zero CRC placeholder, filled in
        // below.
        foreign += QByteArray::fromHex("0001 3412 8304 0001 554644 10 00000000");
        const uint32_t crc = dfuCrc32(foreign, foreign.size() - 4);
        for (int i = 0; i < 4; ++i)
            foreign[foreign.size() - 4 + i] = char(crc >> (8 * i));
        QCOMPARE(readDfuSuffix(foreign).state, DfuSuffixState::Valid);

        QTest::newRow("no path") << QString() << QByteArray();
        QTest::newRow("missing file") << dir + "gone.ubl" << QByteArray();
        // The trailing slash makes this row name the folder itself.
        QTest::newRow("folder") << dir << QByteArray();
        QTest::newRow("empty file") << dir + "empty.ubl" << QByteArray("");
        QTest::newRow("suffix CRC wrong") << dir + "bad crc.ubl" << badCrc;
        QTest::newRow("made for another device") << dir + "foreign.ubl" << foreign;
    }
    void failsOnBadInput()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, content);
        // Made for every row, so the "folder" row names an existing directory and "missing file" a
        // file that is not there.
        QDir().mkpath(QDir::current().filePath(QStringLiteral("bad input")));
        if (!content.isNull())
            writeFile(path, content);

        DfuSuffixStage stage;
        QVERIFY(!stage.prepare(path));
        QVERIFY(!stage.errorText().isEmpty());
        // A failed prepare leaves no prepared path and sets an error text.
        QVERIFY(stage.preparedPath().isEmpty());
        if (!content.isNull())
            QCOMPARE(readFile(path), content);
    }

    void damagedSuffixWouldOtherwiseGetASecondOne()
    {
        // Why a damaged suffix must stop the stage: the tool itself happily
        // stacks a new suffix on top of it.
        const QByteArray body = firmwareBytes(600, 6);
        QByteArray damaged = body + suffixFor(body);
        // Flips a bit two bytes from the end, inside the stored CRC.
        damaged[damaged.size() - 2] = char(damaged.at(damaged.size() - 2) ^ 0x40);
        const QString path = QDir::current().filePath(QStringLiteral("stacked.ubl"));
        writeFile(path, damaged);
        QCOMPARE(realDfuSuffix({"-v", "3f41", "-p", "6a2c", "-a", path}).exitCode, 0);
        // The tool added a second suffix behind the damaged one, growing the file by
        // DFU_SUFFIX_SIZE.
        QCOMPARE(readFile(path).size(), damaged.size() + DFU_SUFFIX_SIZE);

        // Rewritten because the tool changed the file in place.
        writeFile(path, damaged);
        DfuSuffixStage stage;
        QVERIFY(!stage.prepare(path));
        QVERIFY(stage.errorText().contains(QStringLiteral("CRC")));
    }

    void failsWithoutTheTool_data()
    {
        QTest::addColumn<bool>("withSuffix");
        QTest::newRow("image without suffix") << false;
        QTest::newRow("image with suffix") << true;
    }
    void failsWithoutTheTool()
    {
        QFETCH(bool, withSuffix);
        const QByteArray body = firmwareBytes(700, 7);
        const QByteArray image = withSuffix ? body + suffixFor(body) : body;
        const QString path = QDir::current().filePath(QStringLiteral("no tool.ubl"));
        writeFile(path, image);
        const QString emptyBin = QDir::current().filePath(QStringLiteral("empty bin"));
        QDir().mkpath(emptyBin);

        // PATH holds only an empty folder, so no dfu-suffix can be found; the stage fails even
        // when the image already has a suffix.
        PathOverride path_(emptyBin.toLocal8Bit());
        DfuSuffixStage stage;
        QVERIFY(!stage.prepare(path));
        QVERIFY(stage.errorText().contains(QStringLiteral("dfu-suffix")));
        QCOMPARE(readFile(path), image);
    }

    // Stand-ins that misbehave: the stage trusts neither the tool's word nor its silence.
    void failsWhenTheToolMisbehaves_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("withSuffix");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QString>("why");
        // exec lets sleep replace the shell, and the 1500 ms limit passed to the stage must end it
        // with "killed".
        QTest::newRow("hangs on check") << QByteArray("exec sleep 600\n") << false << 1500 << "killed";
        // The script kills its own shell with SIGKILL, so the stage sees a crash.
        QTest::newRow("crashes") << QByteArray("kill -9 $$\n") << true << 60000 << "crashed";
        // Prints the old tool's words, as if a message decided anything.
        QTest::newRow("add says done but adds nothing")
            << QByteArray("case \"$1\" in -c) echo 'No valid DFU suffix' >&2; exit 65;; esac\n"
                          "exit 0\n")
            << false << 60000 << "did not add";
        QTest::newRow("add writes a foreign identity")
            << QByteArray("case \"$1\" in -c) exit 65;; esac\n"
                          "for a; do last=$a; done\n"
                          "exec dfu-suffix-real -v 1234 -p 5678 -a \"$last\"\n")
            << false << 60000 << "did not add";
        // Every call fails with code 65, even on an image whose suffix is valid.
        QTest::newRow("rejects a valid suffix") << QByteArray("exit 65\n") << true << 60000 << "code 65";
    }
    void failsWhenTheToolMisbehaves()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, withSuffix);
        QFETCH(int, limitMs);
        QFETCH(QString, why);
        const QString bin = QDir::current().filePath(QStringLiteral("standin bin"));
        QVERIFY(!writeStandIn(bin, QStringLiteral("dfu-suffix"), script).isEmpty());
        // The real tool is reached under another name, since the script named dfu-suffix comes
        // first on PATH.
        QVERIFY(!writeStandIn(bin, QStringLiteral("dfu-suffix-real"), "exec /usr/bin/dfu-suffix \"$@\"\n").isEmpty());

        const QByteArray body = firmwareBytes(900, 8);
        const QByteArray image = withSuffix ? body + suffixFor(body) : body;
        const QString path = QDir::current().filePath(QStringLiteral("misbehave.ubl"));
        writeFile(path, image);

        // The script folder goes in front of the old PATH, which stays for sleep, kill and the
        // real tool.
        PathOverride path_(QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        DfuSuffixStage stage(limitMs);
        QVERIFY(!stage.prepare(path));
        QVERIFY2(stage.errorText().contains(why), qPrintable(stage.errorText()));
        // The operator's file is unchanged in every failure.
        QCOMPARE(readFile(path), image);
    }

    // Older releases exit 0 when checking an image without a suffix; the
    // trailer says there is none, so the suffix is added all the same.
    void addsSuffixWhenTheCheckExitsZeroWithoutOne()
    {
        const QString bin = QDir::current().filePath(QStringLiteral("older bin"));
        // The check prints the old message and exits 0; every other call is passed on to the real
        // tool.
        QVERIFY(!writeStandIn(bin, QStringLiteral("dfu-suffix"),
                              "case \"$1\" in -c) echo 'No valid DFU suffix' >&2; exit 0;; esac\n"
                              "exec /usr/bin/dfu-suffix \"$@\"\n").isEmpty());
        const QByteArray body = firmwareBytes(700, 3);
        const QString path = QDir::current().filePath(QStringLiteral("older.ubl"));
        writeFile(path, body);

        PathOverride path_(QFile::encodeName(bin) + ':' + qgetenv("PATH"));
        DfuSuffixStage stage;
        QVERIFY2(stage.prepare(path), qPrintable(stage.errorText()));
        QVERIFY(stage.suffixAdded());
        const QByteArray prepared = readFile(stage.preparedPath());
        QVERIFY(prepared.startsWith(body));
        // The reader said Absent, so the suffix was added despite the check's exit code.
        QCOMPARE(readDfuSuffix(prepared).state, DfuSuffixState::Valid);
        QCOMPARE(readFile(path), body);
    }

private:
    // A suffix made by the real tool for `body`, our identity.
    QByteArray suffixFor(const QByteArray& body)
    {
        const QString path = QDir::current().filePath(QStringLiteral("suffix-maker.bin"));
        // The tool appends the suffix in place; only the bytes after the body are returned, or an
        // empty array if the tool fails.
        writeFile(path, body);
        if (realDfuSuffix({"-v", "3f41", "-p", "6a2c", "-a", path}).exitCode != 0)
            return QByteArray();
        return readFile(path).mid(body.size());
    }

    void pathCases()
    {
        QTest::addColumn<QString>("path");
        const QString base = QDir::current().filePath(QStringLiteral("images"));
        QTest::newRow("plain") << base + "/plain/fw.ubl";
        QTest::newRow("blanks") << base + "/with blanks/new firmware 1.0.ubl";
        QTest::newRow("quotes") << base + "/quotes/it's \"the\" one.ubl";
        QTest::newRow("non-ASCII") << base + "/Örebro åäö/fästning ñ 固件.ubl";
        QTest::newRow("shell characters") << base + "/shell/$(echo x) `y` ; & | *.ubl";
        // The file name starts with a dash, which the copy keeps, as the name comparison in
        // addsSuffixToACopy checks.
        QTest::newRow("leading dash") << base + "/dash/-a.ubl";
    }
};

// GUILESS: these tests run processes and files only, no widgets.
QTEST_GUILESS_MAIN(TestDfuSuffix)
#include "test_dfusuffix.moc"
