// dfu-util's progress bar read from its output as it arrives, cut anywhere.

#include "firmware/dfuprogress.h"

#include <QtTest>

// Runs each data row through readsTheLatestPercentage, which feeds the captured output to a
// DfuProgressReader in pieces and checks the last reading it gives.
class TestDfuProgress : public QObject
{
    Q_OBJECT
private slots:
    void readsTheLatestPercentage_data();
    void readsTheLatestPercentage();
};

// Each row holds a captured dfu-util output, the size of the pieces it is fed in, and the reading
// the reader must end on; -1 means no progress bar was seen at all.
void TestDfuProgress::readsTheLatestPercentage_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("cut");  // piece size the output arrives in
    QTest::addColumn<int>("percent");

    const QByteArray run = "Copying data from PC to DFU device\n"
                           "\rDownload\t[                         ]   0%            0 bytes"
                           "\rDownload\t[=====                    ]  20%         1024 bytes"
                           "\rDownload\t[=========================] 100%         5000 bytes\n"
                           "Download done.\n";
    const QByteArray broken = "\rDownload\t[                         ]   0%            0 bytes"
                              "\rDownload\t[=====                    ]  20%         1024 bytes failed!\n"
                              "DFU state(10) = dfuERROR, status(3) = Device is unable to write memory\n";
    // A cut of run.size() feeds the whole run in one call, while cuts of 1 and 7 split the "\r"
    // separators and the percentage digits across calls, so the reader has to carry partial text
    // from one feed to the next.
    QTest::newRow("whole") << run << run.size() << 100;
    QTest::newRow("byte by byte") << run << 1 << 100;
    QTest::newRow("seven bytes at a time") << run << 7 << 100;
    // The broken run stops at its 20% bar, so the reading must stay at 20 through the error lines
    // that follow.
    QTest::newRow("broke off") << broken << 3 << 20;
    QTest::newRow("nothing sent yet") << QByteArray("Opening DFU capable USB device...\n") << 5 << -1;
    // A percentage out of range is no progress; a stray "%" outside a bar neither.
    QTest::newRow("nonsense") << QByteArray("\rDownload\t[==] 250%  1 bytes\rload 50% done\n") << 4 << -1;
}

void TestDfuProgress::readsTheLatestPercentage()
{
    QFETCH(QByteArray, output);
    QFETCH(int, cut);
    QFETCH(int, percent);
    DfuProgressReader reader;
    int last = -1;
    QList<int> seen;
    // mid() gives a shorter last piece when the size is not a multiple of cut; for example, 10
    // bytes at a cut of 7 arrive as 7 and then 3.
    for (int i = 0; i < output.size(); i += cut) {
        last = reader.feed(output.mid(i, cut));
        // Only changes are recorded, so is_sorted checks that the distinct readings never go down
        // from one feed to the next.
        if (seen.isEmpty() || seen.last() != last)
            seen << last;
    }
    QCOMPARE(last, percent);
    QVERIFY2(std::is_sorted(seen.begin(), seen.end()), "progress went backwards");
}

QTEST_GUILESS_MAIN(TestDfuProgress)
#include "test_dfuprogress.moc"
