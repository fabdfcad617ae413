// Entry rules of the protected parameter page.

#include "console/entryrules.h"

#include <QtTest>

namespace {

// Every value an accepted entry yields in the rows below is zero or greater, so -1 cannot be
// mistaken for an accepted result.
constexpr qint64 Refused = -1;

// Sends the text to the parser named by the rule and turns its result into one number. An unknown
// rule aborts the run through qFatal, so a mistyped rule in a row fails loudly instead of passing
// as a refusal.
qint64 apply(const QString& rule, const QString& text)
{
    // Each parser's result is tested as a truth value and then dereferenced, so an empty result
    // means refused. Widening to qint64 lets the small delays and the 32-bit speeds share one
    // column.
    auto value = [](const auto& result) { return result ? qint64(*result) : Refused; };
    if (rule == "sleep")
        return value(parseSleepDelay(text));
    if (rule == "shutdown")
        return value(parseShutdownDelay(text));
    if (rule == "current")
        return value(parseInitCurrentLimit(text));
    if (rule == "speed")
        return value(parseRunSpeed(text));
    if (rule == "accel")
        return value(parseRunAcceleration(text));
    qFatal("unknown rule %s", qPrintable(rule));
    return Refused;
}

} // namespace

class TestEntryRules : public QObject
{
    Q_OBJECT

private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");

        // The row name quotes the text, so rows such as "" and "   " get distinct names.
        auto row = [](const char* rule, const QString& text, qint64 value) {
            QTest::addRow("%s \"%s\"", rule, qPrintable(text)) << QString(rule) << text << value;
        };

        // Sleep and shutdown take whole numbers from 0 to 255. Blanks around the number and a
        // leading plus are accepted; decimals, exponents, hex and trailing letters are refused.
        for (const char* rule : {"sleep", "shutdown"}) {
            row(rule, "0", 0);
            row(rule, "255", 255);
            row(rule, "256", Refused);
            row(rule, "300", Refused);
            row(rule, "-1", Refused);
            row(rule, "abc", Refused);
            row(rule, "", Refused);
            row(rule, "   ", Refused);
            row(rule, " 12 ", 12);
            row(rule, "+7", 7);
            row(rule, "12.0", Refused);
            row(rule, "1e2", Refused);
            row(rule, "0x10", Refused);
            row(rule, "12abc", Refused);
            // Beyond 64 bits: refused, not read as a clipped or wrapped number.
            row(rule, "18446744073709551617", Refused);
        }

        // Current rounds to the nearest whole number, halves up: 49.5 gives 50 and 49.4 gives 49.
        // The range 0 to 100 is checked before rounding, so 99.5 gives 100 but 100.4 and -0.2 are
        // refused.
        row("current", "49.5", 50);
        row("current", "49.4", 49);
        row("current", "0", 0);
        row("current", "0.4", 0);
        row("current", "100", 100);
        row("current", "99.5", 100);
        row("current", "100.4", Refused);
        row("current", "100.0001", Refused);
        row("current", "-0.2", Refused);
        row("current", "300", Refused);
        row("current", "abc", Refused);
        row("current", "", Refused);
        row("current", "50.", 50);
        row("current", ".5", 1);
        row("current", " 49.5 ", 50);
        // Mended: a decimal comma reads like a decimal point.
        row("current", "49,5", 50);
        row("current", "49,4", 49);
        row("current", "4,9,5", Refused);
        row("current", "4.9.5", Refused);
        // Mended: non-finite numbers are refused like text.
        row("current", "nan", Refused);
        row("current", "NaN", Refused);
        row("current", "inf", Refused);
        row("current", "-inf", Refused);
        row("current", "infinity", Refused);
        row("current", "1e2", Refused);
        // A 1 followed by 400 zeros is larger than any double, so it is refused along with the
        // non-finite inputs.
        row("current", "1" + QString(400, '0'), Refused);

        // Speed and acceleration take whole numbers from 1 to 2147483647; zero is refused, unlike
        // for the delays.
        for (const char* rule : {"speed", "accel"}) {
            row(rule, "0", Refused);
            row(rule, "1", 1);
            row(rule, "3000", 3000);
            row(rule, " 3000 ", 3000);
            row(rule, "2147483647", 2147483647);
            row(rule, "-5", Refused);
            row(rule, "abc", Refused);
            row(rule, "12.5", Refused);
            row(rule, "nan", Refused);
            row(rule, "inf", Refused);
            // Out of the 32-bit range: refused, never wrapped to a small speed.
            row(rule, "2147483648", Refused);
            row(rule, "4294967296", Refused);
            row(rule, "4294967297", Refused);
            row(rule, "-4294967295", Refused);
            row(rule, "99999999999999999999999", Refused);
        }
    }
    void rules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, text);
        QFETCH(qint64, value);
        // The comparison is done in qint64, so a refusal meets the -1 held in the value column.
        QCOMPARE(apply(rule, text), value);
    }
};

QTEST_GUILESS_MAIN(TestEntryRules)
#include "test_entryrules.moc"
