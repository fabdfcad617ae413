// The report's pure parts: the settings file without its passwords, the logs taken.

#include "cli/reportcontents.h"

#include <QtTest>

class TestReportContents : public QObject
{
    Q_OBJECT

private slots:
    // The rows cover CRLF input, where the blank line inside the group goes with it, and a last
    // group without a final newline. They also cover a header in another case with blanks around
    // it, a group given twice, a key named like the group, which is kept, and input without the
    // group.
    void groupRemoved_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QByteArray>("kept");
        QTest::newRow("middle") << QByteArray("[General]\r\na=1\r\n[Passwords]\r\nPassword1=x\r\n\r\n[VCom]\r\nb=2\r\n")
                                << QByteArray("[General]\r\na=1\r\n[VCom]\r\nb=2\r\n");
        QTest::newRow("last, no final newline") << QByteArray("[General]\na=1\n[Passwords]\nPassword1=x")
                                                << QByteArray("[General]\na=1\n");
        QTest::newRow("other case, blanks") << QByteArray(" [passWORDS] \nPassword1=x\n[A]\n") << QByteArray("[A]\n");
        QTest::newRow("twice") << QByteArray("[Passwords]\np=1\n[A]\nx=1\n[Passwords]\np=2\n") << QByteArray("[A]\nx=1\n");
        QTest::newRow("a key of that name elsewhere") << QByteArray("[A]\nPasswords=3\n") << QByteArray("[A]\nPasswords=3\n");
        QTest::newRow("none") << QByteArray("[A]\nx=1\n") << QByteArray("[A]\nx=1\n");
    }

    void groupRemoved()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QByteArray, kept);
        QCOMPARE(withoutIniGroup(ini, "Passwords"), kept);
    }

    // Only logg.txt and logg_<digits>, optionally with -n, ending in .txt are kept. The result is
    // in ascending character order: '.' sorts before '_' and '-' before '.', which gives the
    // expected sequence.
    void sessionLogs()
    {
        QCOMPARE(sessionLogNames({"debuglog.txt", "logg_261213020925123.txt", "logg.txt", "logg_261213020925123-2.txt",
                                  "logg.txt.bak", "mylogg.txt", "logg_x.txt"}),
                 QStringList({"logg.txt", "logg_261213020925123-2.txt", "logg_261213020925123.txt"}));
    }

    // The time is zero-padded as yyyyMMdd-HHmmss, so 2:09:25 becomes 020925.
    void fileName()
    {
        QCOMPARE(reportFileName(QDateTime(QDate(2026, 12, 13), QTime(2, 9, 25))), QString("quorvel-report-20261213-020925.tar.gz"));
    }
};

QTEST_GUILESS_MAIN(TestReportContents)
#include "test_reportcontents.moc"
