// params set entries: the pages' rules, codes by number or catalogue text.

#include "cli/parameterentry.h"

#include <QtTest>

namespace {

// Marks a refused entry in the value column; real results are unsigned 32-bit values, so -1 cannot
// be one of them.
constexpr qint64 Refused = -1;

} // namespace

class TestParameterEntry : public QObject
{
    Q_OBJECT

private slots:
    void values_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        auto row = [](const char* key, const char* text, qint64 value) {
            // Rows are named "key=text", which keeps repeated keys apart.
            QTest::addRow("%s=%s", key, text) << QString(key) << QString(text) << value;
        };
        // The protected page's rules, unchanged.
        row("sleep-delay", " 12 ", 12);
        row("sleep-delay", "256", Refused);
        // A comma is read as a decimal point and the result is rounded, so 49,5 gives 50; "nan" is
        // refused.
        row("init-current-limit", "49,5", 50);
        row("init-current-limit", "nan", Refused);
        // The largest 32-bit signed value is accepted, while 0 is below the minimum speed.
        row("max-run-speed", "2147483647", 2147483647);
        row("max-run-speed", "0", Refused);
        row("run-acceleration", "-5", Refused);
        // Codes by number (known to the catalogue) or by text, any case and spacing.
        row("motor-type", "4", 4);
        // Catalogue text matches regardless of case and the amount of spacing.
        row("motor-type", "maxon  dcx22s", 4);
        row("motor-type", "Faulhaber 2342", 0);
        row("motor-type", "77", Refused);
        row("motor-type", "Stepper", Refused);
        // For the encoder, "1024" matches catalogue text and gives code 3, while "3" is taken as
        // the code itself.
        row("encoder", "1024", 3);
        row("encoder", "3", 3);  // a code, not the text "3"
        row("external-lens", "canon", 1);
        row("external-lens", "2", Refused);
        // Axis names combine into one value, "focus, zoom" giving 5; plain numbers up to 7 are
        // accepted and 8 is refused.
        row("lens-axes", "focus, zoom", 5);
        row("lens-axes", "none", 0);
        row("lens-axes", "7", 7);
        row("lens-axes", "8", Refused);
        row("buzzer", "on", 1);
        row("buzzer", "OFF", 0);
        row("buzzer", "2", Refused);
        row("direction", "1", 1);
        row("direction", "2", Refused);
        row("running-motor", "0", Refused);  // the unit's to report
    }

    void values()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(qint64, value);
        const ParameterInfo* info = parameterByKey(key);
        QVERIFY(info);
        QString reason;
        const std::optional<uint32_t> got = parseParameterValue(*info, text, &reason);
        QCOMPARE(got ? qint64(*got) : Refused, value);
        // The reason is empty exactly when the value is accepted, and when it is refused the
        // reason names the key.
        QCOMPARE(reason.isEmpty(), bool(got));
        if (!got)
            QVERIFY2(reason.contains(key), qPrintable(reason));
    }

    void entries()
    {
        // "46=20" names a parameter by its identifier; "bogus=1" and the bare "buzzer" without "="
        // are unknown, and "sleep-delay=x" is refused.
        const AssignmentParse p = parseAssignments({"46=20", "motor-manufacturer=1", "bogus=1", "buzzer", "sleep-delay=x"});
        QCOMPARE(p.unknown, QStringList({"bogus=1", "buzzer"}));
        QCOMPARE(p.refused.size(), 1);
        // The identifier names the parameter too; the manufacturer brings its type along.
        QCOMPARE(p.assignments.size(), 3);
        QCOMPARE(p.assignments.at(0).info->identifier, 46);
        // The third assignment is the motor type (51), which the manufacturer entry adds with
        // value 1.
        QCOMPARE(p.assignments.at(2).info->identifier, 51);
        QCOMPARE(p.assignments.at(2).value, 1u);
        // When motor-type is named alongside the manufacturer, no extra type is added, so only two
        // assignments remain.
        QVERIFY(parseAssignments({"motor-manufacturer=1", "motor-type=3"}).assignments.size() == 2);
    }

    void writesOnlyWhatDiffers()
    {
        param_t current{};
        const ParameterInfo& sleep = *parameterByKey("sleep-delay");
        const ParameterInfo& speed = *parameterByKey("max-run-speed");
        // The current set already holds a sleep delay of 30, so asking for 30 plans no write.
        setParameterValue(current, sleep, 30);
        const AssignmentParse p = parseAssignments({"sleep-delay=30", "max-run-speed=5000", "motor-manufacturer=4"});
        param_t image{};
        // Unchanged values are not written; the manufacturer goes before the type it carries.
        QCOMPARE(plannedWrites(p.assignments, current, &image), QList<int>({49, 55, 51}));
        QCOMPARE(parameterValue(image, speed), 5000u);
        QCOMPARE(parameterValue(image, sleep), 30u);
    }
};

QTEST_GUILESS_MAIN(TestParameterEntry)
#include "test_parameterentry.moc"
