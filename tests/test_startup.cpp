// Start-up decisions: command line, font-size style sheet, application name.
#include "app/startup.h"

#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void fontSizeSheet_data();
    void fontSizeSheet();
    void applicationName_data();
    void applicationName();
};

void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");

    const int none = CommandLineChoice::None;
    const int debug = CommandLineChoice::DiagnosticLog;
    const int invalid = CommandLineChoice::InvalidOption;
    QTest::newRow("no argument") << QStringList{"gui"} << none;
    QTest::newRow("-d") << QStringList{"gui", "-d"} << debug;
    QTest::newRow("-D") << QStringList{"gui", "-D"} << debug;
    QTest::newRow("-debug") << QStringList{"gui", "-debug"} << debug;
    QTest::newRow("-x") << QStringList{"gui", "-x"} << invalid;
    QTest::newRow("lone dash") << QStringList{"gui", "-"} << invalid;
    QTest::newRow("no dash") << QStringList{"gui", "x"} << none;
    QTest::newRow("two arguments") << QStringList{"gui", "-d", "-x"} << none;
}

void TestStartup::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);
    QCOMPARE(int(parseCommandLine(args).action), action);
}

void TestStartup::fontSizeSheet_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("sheet");

    auto sheetFor = [](const char* pt) {
        return QString("QPushButton { font: %1 \"MS Shell Dlg 2\"} QLabel { font: %1 \"MS Shell Dlg 2\"} "
                       "QLineEdit { font: %1 \"MS Shell Dlg 2\"}  QCheckBox { font: %1 \"MS Shell Dlg 2\"} "
                       "QGroupBox { font: %1 \"MS Shell Dlg 2\"} QComboBox { font: %1 \"MS Shell Dlg 2\"} "
                       "QRadioButton { font: %1 \"MS Shell Dlg 2\"} QTabWidget { font: %1 \"MS Shell Dlg 2\"} "
                       "QMenu { font: %1 \"MS Shell Dlg 2\"} QMenuBar { font: %1 \"MS Shell Dlg 2\"}")
            .arg(pt);
    };
    QTest::newRow("Small") << "Small" << sheetFor("6pt");
    QTest::newRow("Normal") << "Normal" << sheetFor("8pt");
    QTest::newRow("Large") << "Large" << sheetFor("10pt");
    QTest::newRow("large is case-sensitive") << "large" << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("unknown") << "Huge" << QString();
}

void TestStartup::fontSizeSheet()
{
    QFETCH(QString, size);
    QFETCH(QString, sheet);
    QCOMPARE(fontSizeStyleSheet(size), sheet);
}

void TestStartup::applicationName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("linux") << "/usr/bin/quorvel-gui" << "quorvel-gui";
    QTest::newRow("relative") << "./quorvel-gui" << "quorvel-gui";
    QTest::newRow("windows") << "C:/Program Files/Quorvel/Quorvel-GUI.exe" << "Quorvel-GUI";
    QTest::newRow("short name kept whole") << "gui" << "gui";
    QTest::newRow("dot in name") << "/opt/q/quorvel.gui" << "quorvel.gui";
}

void TestStartup::applicationName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(applicationNameFrom(path), name);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
