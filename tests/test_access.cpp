// Supervisor passwords: the words of the service note open their pages, and
// the compiled library does not give them away.

#include "console/access.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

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
    const QString note = QString::fromUtf8(
        readFile(qEnvironmentVariable("QUORVEL_SOURCE_DIR") + QStringLiteral("/docs/service.md")));
    const QRegularExpression line(QStringLiteral("^- ") + QRegularExpression::escape(page) +
                                      QStringLiteral("[^`\\n]*`([^`]+)`"),
                                  QRegularExpression::MultilineOption);
    return line.match(note).captured(1);
}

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

    void wordsAreNotInTheLibrary()
    {
        const QByteArray library = readFile(QStringLiteral(QUORVEL_CONSOLE_LOGIC_LIB));
        QVERIFY2(!library.isEmpty(), QUORVEL_CONSOLE_LOGIC_LIB);
        // The scan does see the library's texts.
        QVERIFY(library.contains("Turn to MIN position!"));
        QVERIFY(library.contains(utf16le(QStringLiteral("Fujinon"))));

        for (const QString& word : {protectedWord, softwareWord}) {
            QVERIFY2(!library.contains(word.toUtf8()), qPrintable(word));
            QVERIFY2(!library.contains(utf16le(word)), qPrintable(word));
        }
    }
};

QTEST_GUILESS_MAIN(TestAccess)
#include "test_access.moc"
