// Supervisor passwords: the words of the service note open their pages, and
// the compiled library does not give them away.

#include "console/access.h"
#include "console/pbkdf2.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Returns empty on failure: wordFromServiceNote then yields an empty word, which initTestCase
// rejects, and the library scan fails its isEmpty check.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The word of the service-note line that starts with the given page name.
QString wordFromServiceNote(const QString& page)
{
    // The note is read from the source tree whose path the environment variable gives, not from
    // the build directory.
    const QString note = QString::fromUtf8(
        readFile(qEnvironmentVariable("QUORVEL_SOURCE_DIR") + QStringLiteral("/docs/service.md")));
    // Matches a line that starts with "- " and the page name, followed by any text without
    // backticks or line breaks; group 1 is the first `quoted` word after it.
    const QRegularExpression line(QStringLiteral("^- ") + QRegularExpression::escape(page) +
                                      QStringLiteral("[^`\\n]*`([^`]+)`"),
                                  QRegularExpression::MultilineOption);
    return line.match(note).captured(1);
}

// UTF-16LE, low byte first: 'A' gives 41 00. Each QChar is one UTF-16 unit, so characters outside
// the BMP come out as their surrogate pairs.
QByteArray utf16le(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

class TestAccess : public QObject
{
    Q_OBJECT

    QString protectedWord;
    QString softwareWord;

private slots:
    // Runs before the _data functions, so the rows are built from the words checked here: nine and
    // eight lowercase letters.
    void initTestCase()
    {
        protectedWord = wordFromServiceNote("Protected parameters");
        softwareWord = wordFromServiceNote("Download Software");
        QVERIFY2(QRegularExpression("^[a-z]{9}$").match(protectedWord).hasMatch(), qPrintable(protectedWord));
        QVERIFY2(QRegularExpression("^[a-z]{8}$").match(softwareWord).hasMatch(), qPrintable(softwareWord));
    }

    void entries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("opensProtected");
        QTest::addColumn<bool>("opensSoftware");

        // The exact words open only their own page; case changes, a blank, a letter more or less
        // and the two words joined open neither, so the match must be exact and case-sensitive.
        QTest::newRow("protected word") << protectedWord << true << false;
        QTest::newRow("software word") << softwareWord << false << true;
        QTest::newRow("empty") << QString() << false << false;
        QTest::newRow("protected, upper case") << protectedWord.toUpper() << false << false;
        QTest::newRow("software, capitalised")
            << softwareWord.left(1).toUpper() + softwareWord.mid(1) << false << false;
        QTest::newRow("protected, trailing blank") << protectedWord + ' ' << false << false;
        QTest::newRow("protected, one letter short") << protectedWord.chopped(1) << false << false;
        QTest::newRow("software, one letter more") << softwareWord + 'e' << false << false;
        QTest::newRow("both words") << protectedWord + softwareWord << false << false;
    }
    void entries()
    {
        QFETCH(QString, entry);
        QFETCH(bool, opensProtected);
        QFETCH(bool, opensSoftware);
        QCOMPARE(checkProtectedPassword(entry), opensProtected);
        QCOMPARE(checkSoftwarePassword(entry), opensSoftware);
    }

    // Reference values from OpenSSL's PBKDF2; the first is RFC 7914's. They
    // reach what the two stored words do not: more than one output block, a
    // key longer than the hash block, bytes outside ASCII.
    void derivation_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("two blocks") << QByteArray("passwd") << QByteArray("salt") << 1
                                    << QByteArray::fromHex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                                                           "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
        QTest::newRow("long key, part of a block") << QByteArray(70, 'k') << QByteArray("NaCl") << 3
                                                   << QByteArray::fromHex("dc3e6281b4324e3dd60028d18309a549b7383f9db7d425048"
                                                                          "61acf599458cf7a3fc67d7e19ea2020");
        QTest::newRow("non-ASCII bytes") << QByteArray::fromHex("c3a5") << QByteArray::fromHex("00ff") << 1000
                                         << QByteArray::fromHex("5da88fee2f49f55c9961ec31e4df8ffbb637310e541fcca906da4a4257ece9cd");
    }
    void derivation()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, expected);
        // Compared as hex so that a mismatch prints readable digits; the output length is taken
        // from the expected value, so the 128-digit first row asks for 64 bytes, two SHA-256
        // blocks.
        QCOMPARE(pbkdf2HmacSha256(password, salt, iterations, expected.size()).toHex(), expected.toHex());
    }

    void wordsAreNotInTheLibrary()
    {
        // The path comes from the build as a string macro.
        const QByteArray library = readFile(QStringLiteral(QUORVEL_CONSOLE_LOGIC_LIB));
        QVERIFY2(!library.isEmpty(), QUORVEL_CONSOLE_LOGIC_LIB);
        // The scan does see the library's texts.
        QVERIFY(library.contains("Turn to MIN position!"));
        QVERIFY(library.contains(utf16le(QStringLiteral("Fujinon"))));

        // Both encodings are searched, so the word would be found stored either as narrow text or
        // as UTF-16.
        for (const QString& word : {protectedWord, softwareWord}) {
            QVERIFY2(!library.contains(word.toUtf8()), qPrintable(word));
            QVERIFY2(!library.contains(utf16le(word)), qPrintable(word));
        }
    }
};

QTEST_GUILESS_MAIN(TestAccess)
#include "test_access.moc"
