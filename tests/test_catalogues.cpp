// Motor, encoder, product-kit and lens catalogues and their row/code rules.

#include "console/catalogues.h"

#include <QtTest>

#include <algorithm>

namespace {

// Kit rows as "1 7 7"; "-" marks a row the lookup did not write.
QString rowsText(const ProductKit& kit)
{
    // Checks the catalogue functions that map motor and encoder codes to texts, to rows of the
    // manufacturer, encoder and product-kit lists, and to product kits. Motor codes 0 to 5 are
    // Faulhaber 2342, Faulhaber 1727, Analog, Faulhaber 1741, Maxon DCX22S and RS232 compatible.
    // The digital manufacturer list is alphabetical, so its rows differ from the codes. Encoder
    // codes 0 to 3 are 512, 256, 128 and 1024, while the encoder list runs 128, 256, 512 and a
    // blank row. Lookups that may find nothing return std::optional, which orNoChoice and rowsText
    // turn into values that can be compared.
    QStringList parts;
    for (const auto& row : kit.rows)
        parts << (row ? QString::number(*row) : QStringLiteral("-"));
    return parts.join(QLatin1Char(' '));
}

// This lies outside every code and row used here, including the kit rows -1 and -2, so a missing
// value never equals a real one.
constexpr int NoChoice = -100;

int orNoChoice(const std::optional<int>& value)
{
    return value ? *value : NoChoice;
}

} // namespace

// Needed so these types can serve as table columns read by QFETCH.
Q_DECLARE_METATYPE(ManufacturerList)
Q_DECLARE_METATYPE(ActiveMotorPanel::Kind)

class TestCatalogues : public QObject
{
    Q_OBJECT

private slots:
    void lookupProductKit_data()
    {
        QTest::addColumn<int>("motor");
        QTest::addColumn<int>("encoder");
        QTest::addColumn<int>("kitClass");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rows");

        // A kit lookup gives a class, a text joining the kits' names with " | ", and up to three
        // kit rows. 2342 with 256 is class 1 with kits 1 and 7, the third row repeating 7; with
        // 512 it lists kits 2, 8 and 9.
        QTest::newRow("2342 + 256") << 0 << 1 << 1 << "LM44-F256 | Preston DM-1" << "1 7 7";
        QTest::newRow("2342 + 512") << 0 << 0 << 1 << "LM44-F512 | Preston DM-2 | Preston DM-1X" << "2 8 9";
        // Pairs with no kit are class 0 with the text Custom and kit row 0, and the other two rows
        // are left unwritten.
        QTest::newRow("2342 + 128") << 0 << 2 << 0 << "Custom" << "0 - -";
        QTest::newRow("2342 + 1024") << 0 << 3 << 0 << "Custom" << "0 - -";
        QTest::newRow("1727 + 256") << 1 << 1 << 0 << "LM31-256" << "4 - -";
        QTest::newRow("1727 + 512") << 1 << 0 << 0 << "LM31-512" << "5 - -";
        QTest::newRow("1727 + 128") << 1 << 2 << 0 << "Custom" << "0 - -";
        // Analog gives row -1 and RS232 gives row -2 whatever the encoder, even the unknown code
        // 9.
        QTest::newRow("analog + 512") << 2 << 0 << 2 << "Analog" << "-1 - -";
        QTest::newRow("analog + 1024") << 2 << 3 << 2 << "Analog" << "-1 - -";
        QTest::newRow("1741 + 512") << 3 << 0 << 0 << "LM31-L" << "6 - -";
        QTest::newRow("1741 + 256") << 3 << 1 << 0 << "Custom" << "0 - -";
        QTest::newRow("DCX22S + 512") << 4 << 0 << 0 << "LM44-M512" << "3 - -";
        QTest::newRow("DCX22S + 128") << 4 << 2 << 0 << "Custom" << "0 - -";
        QTest::newRow("RS232 + 256") << 5 << 1 << 3 << "RS232 compatible" << "-2 - -";
        QTest::newRow("RS232 + 9") << 5 << 9 << 3 << "RS232 compatible" << "-2 - -";
        // An unknown motor writes no row and no text.
        QTest::newRow("motor 6") << 6 << 0 << 0 << "" << "- - -";
        QTest::newRow("motor 255") << 255 << 1 << 0 << "" << "- - -";
        QTest::newRow("encoder 200") << 0 << 200 << 0 << "Custom" << "0 - -";
    }
    void lookupProductKit()
    {
        QFETCH(int, motor);
        QFETCH(int, encoder);
        QFETCH(int, kitClass);
        QFETCH(QString, text);
        QFETCH(QString, rows);

        const ProductKit kit = LookupProductKit(motor, encoder);
        QCOMPARE(kit.kitClass, kitClass);
        QCOMPARE(kit.text, text);
        QCOMPARE(rowsText(kit), rows);
    }

    void motorTexts()
    {
        QCOMPARE(motorText(0), QString("Faulhaber 2342"));
        QCOMPARE(motorText(1), QString("Faulhaber 1727"));
        QCOMPARE(motorText(2), QString("Analog"));
        QCOMPARE(motorText(3), QString("Faulhaber 1741"));
        QCOMPARE(motorText(4), QString("Maxon DCX22S"));
        QCOMPARE(motorText(5), QString("RS232 compatible"));
        // Codes outside 0..5 give an empty text.
        QCOMPARE(motorText(6), QString());
        QCOMPARE(motorText(-1), QString());
    }

    void manufacturerLists()
    {
        // The digital list is alphabetical, and the analog list holds a single entry.
        QCOMPARE(manufacturerTexts(ManufacturerList::Digital),
                 QStringList({"Faulhaber 1727", "Faulhaber 1741", "Faulhaber 2342", "Maxon DCX22S"}));
        QCOMPARE(manufacturerTexts(ManufacturerList::Analog), QStringList({"Analog"}));
        // Of codes 0..4, only code 2 uses the analog list.
        for (int code = 0; code <= 4; ++code) {
            QCOMPARE(manufacturerListFor(code),
                     code == MOTOR_ANALOG ? ManufacturerList::Analog : ManufacturerList::Digital);
        }
    }

    void motorCodeOfManufacturerRow_data()
    {
        QTest::addColumn<ManufacturerList>("list");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("code");

        // In the digital list, row 0 is code 1, row 1 is code 3, row 2 is code 0 and row 3 is code
        // 4. No selection (-1) and rows past the list give no code, and the analog list's row 0
        // gives code 2.
        QTest::newRow("1727") << ManufacturerList::Digital << 0 << 1;
        QTest::newRow("1741") << ManufacturerList::Digital << 1 << 3;
        QTest::newRow("2342") << ManufacturerList::Digital << 2 << 0;
        QTest::newRow("DCX22S") << ManufacturerList::Digital << 3 << 4;
        // Mended: no selection is no choice, not the Maxon motor.
        QTest::newRow("digital, none selected") << ManufacturerList::Digital << -1 << NoChoice;
        QTest::newRow("digital, row 4") << ManufacturerList::Digital << 4 << NoChoice;
        // Mended: the analog list's row is the analog motor, not Faulhaber 1727.
        QTest::newRow("analog row") << ManufacturerList::Analog << 0 << 2;
        QTest::newRow("analog, none selected") << ManufacturerList::Analog << -1 << NoChoice;
        QTest::newRow("analog, row 1") << ManufacturerList::Analog << 1 << NoChoice;
    }
    void motorCodeOfManufacturerRow()
    {
        QFETCH(ManufacturerList, list);
        QFETCH(int, row);
        QFETCH(int, code);
        // The leading :: reaches the free function, which the slot of the same name hides.
        QCOMPARE(orNoChoice(::motorCodeOfManufacturerRow(list, row)), code);
    }

    // A page filled from a stored motor and applied unchanged writes the same
    // motor back: an analog unit stays analog.
    void storedMotorSurvivesApply()
    {
        // For each code 0..4, its list row shows its own text and maps back to the same code.
        for (int code = 0; code <= 4; ++code) {
            const ManufacturerList list = manufacturerListFor(code);
            const int row = manufacturerRowOfMotor(code);
            QVERIFY(row >= 0 && row < manufacturerTexts(list).size());
            QCOMPARE(manufacturerTexts(list).at(row), motorText(code));
            QCOMPARE(orNoChoice(::motorCodeOfManufacturerRow(list, row)), code);
        }
        // RS232 and unknown codes have no row in either list.
        QCOMPARE(manufacturerRowOfMotor(5), -1);
        QCOMPARE(manufacturerRowOfMotor(6), -1);
    }

    void motorCodeToSendNow_data()
    {
        QTest::addColumn<ManufacturerList>("list");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("code");

        // This mapping always yields a code. Rows 0..3 agree with the optional mapping, no row
        // (-1) gives 3, rows past the list give 0, and the analog row gives 2.
        QTest::newRow("row 0") << ManufacturerList::Digital << 0 << 1;
        QTest::newRow("row 1") << ManufacturerList::Digital << 1 << 3;
        QTest::newRow("row 2") << ManufacturerList::Digital << 2 << 0;
        QTest::newRow("row 3") << ManufacturerList::Digital << 3 << 4;
        QTest::newRow("no row") << ManufacturerList::Digital << -1 << 3;
        QTest::newRow("row 4") << ManufacturerList::Digital << 4 << 0;
        QTest::newRow("row 9") << ManufacturerList::Digital << 9 << 0;
        QTest::newRow("analog row") << ManufacturerList::Analog << 0 << 2;
    }
    void motorCodeToSendNow()
    {
        QFETCH(ManufacturerList, list);
        QFETCH(int, row);
        QFETCH(int, code);
        QCOMPARE(::motorCodeToSendNow(list, row), code);
    }

    void encoderCatalogue()
    {
        // The list's fourth row is blank, even though code 3 reads 1024.
        QCOMPARE(encoderListTexts(), QStringList({"128", "256", "512", ""}));
        QCOMPARE(QString(ENCODER_ICON), QString(":/icons/disc.ico"));
        QCOMPARE(encoderText(0), QString("512"));
        QCOMPARE(encoderText(1), QString("256"));
        QCOMPARE(encoderText(2), QString("128"));
        QCOMPARE(encoderText(3), QString("1024"));
        QCOMPARE(encoderText(4), QString());
    }

    void encoderRows_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("row");
        // Codes and rows run in opposite order for 512 and 128, and 1024 sits on the blank row 3.
        QTest::newRow("512") << 0 << 2;
        QTest::newRow("256") << 1 << 1;
        QTest::newRow("128") << 2 << 0;
        QTest::newRow("1024, blank row") << 3 << 3;
    }
    void encoderRows()
    {
        QFETCH(int, code);
        QFETCH(int, row);
        QCOMPARE(encoderRowOfCode(code), row);
        QCOMPARE(orNoChoice(encoderCodeOfRow(row)), code);
    }

    void encoderOutsideTheList()
    {
        QCOMPARE(encoderRowOfCode(7), 7);  // an unknown code names its own row
        // Mended: no selection is no choice, not a 1024 encoder nobody picked.
        QCOMPARE(orNoChoice(encoderCodeOfRow(-1)), NoChoice);
        // Row 4 lies past the list, so it has no code.
        QCOMPARE(orNoChoice(encoderCodeOfRow(4)), NoChoice);
    }

    void productKits_data()
    {
        QTest::addColumn<int>("kitRow");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("manufacturerRow");
        QTest::addColumn<int>("encoderRow");

        // Each kit names a manufacturer row and an encoder row, while Custom names neither (-1).
        // Kit 1, LM44-F256, is row 2 (Faulhaber 2342) with row 1 (256).
        QTest::newRow("0") << 0 << "Custom" << -1 << -1;
        QTest::newRow("1") << 1 << "LM44-F256" << 2 << 1;
        QTest::newRow("2") << 2 << "LM44-F512" << 2 << 2;
        QTest::newRow("3") << 3 << "LM44-M512" << 3 << 2;
        QTest::newRow("4") << 4 << "LM31-256" << 0 << 1;
        QTest::newRow("5") << 5 << "LM31-512" << 0 << 2;
        QTest::newRow("6") << 6 << "LM31-L" << 1 << 2;
        QTest::newRow("7") << 7 << "Preston DM-1" << 2 << 1;
        QTest::newRow("8") << 8 << "Preston DM-2" << 2 << 2;
        QTest::newRow("9") << 9 << "Preston DM-1X" << 2 << 2;
    }
    void productKits()
    {
        QFETCH(int, kitRow);
        QFETCH(QString, text);
        QFETCH(int, manufacturerRow);
        QFETCH(int, encoderRow);

        // The kit list's length must equal PRODUCT_KIT_ROWS.
        QCOMPARE(productKitTexts().size(), PRODUCT_KIT_ROWS);
        QCOMPARE(productKitTexts().at(kitRow), text);
        const auto rows = kitRowsOfKit(kitRow);
        QVERIFY(rows);
        QCOMPARE(rows->manufacturerRow, manufacturerRow);
        QCOMPARE(rows->encoderRow, encoderRow);

        // Picking a kit and applying it selects that kit again.
        const auto motor = ::motorCodeOfManufacturerRow(ManufacturerList::Digital, rows->manufacturerRow);
        const auto encoder = encoderCodeOfRow(rows->encoderRow);
        if (kitRow == 0) {
            QVERIFY(!motor);  // Custom leaves the motor and encoder to the operator
            QVERIFY(!encoder);
            return;
        }
        QVERIFY(motor && encoder);
        const ProductKit kit = LookupProductKit(*motor, *encoder);
        QVERIFY2(std::find(kit.rows.begin(), kit.rows.end(), std::optional<int>(kitRow)) != kit.rows.end(),
                 qPrintable(rowsText(kit)));
    }

    void prestonDm2GivesCodesZeroAndZero()
    {
        // Kit 8 maps to codes 0 and 0, that is Faulhaber 2342 with 512, so zero codes are real
        // choices here.
        const auto rows = kitRowsOfKit(8);
        QVERIFY(rows);
        QCOMPARE(rows->manufacturerRow, 2);
        QCOMPARE(rows->encoderRow, 2);
        QCOMPARE(orNoChoice(::motorCodeOfManufacturerRow(ManufacturerList::Digital, 2)), 0);
        QCOMPARE(orNoChoice(encoderCodeOfRow(2)), 0);
    }

    void kitRowsOutsideTheList()
    {
        // Rows before the first kit or past the last give nothing.
        QVERIFY(!kitRowsOfKit(-1));
        QVERIFY(!kitRowsOfKit(10));
    }

    void externalLenses()
    {
        // Two external lens names, in this order.
        QCOMPARE(externalLensTexts(), QStringList({"Fujinon", "Canon"}));
    }

    void activeMotorPanel_data()
    {
        QTest::addColumn<int>("motor");
        QTest::addColumn<int>("encoder");
        QTest::addColumn<ActiveMotorPanel::Kind>("kind");
        QTest::addColumn<QString>("frameStyle");
        QTest::addColumn<QString>("labelText");

        // DCX22S with 512, and the 1727 and 1741 pairings, show a picture with no label text.
        QTest::newRow("DCX22S + 512: LM44") << 4 << 0 << ActiveMotorPanel::Picture
                                            << "image: url(:/main/LM44.png);" << "";
        QTest::newRow("1727 + 256: LM31") << 1 << 1 << ActiveMotorPanel::Picture
                                          << "image: url(:/main/LM31.png);" << "";
        QTest::newRow("1741 + 512: LM31") << 3 << 0 << ActiveMotorPanel::Picture
                                          << "image: url(:/main/LM31.png);" << "";
        // Faulhaber 2342 kits and Custom pairings show the lookup text in bold.
        QTest::newRow("2342 + 256: kit text") << 0 << 1 << ActiveMotorPanel::KitText << "font: bold 22px;"
                                              << "LM44-F256 | Preston DM-1";
        QTest::newRow("custom: kit text") << 3 << 1 << ActiveMotorPanel::KitText << "font: bold 22px;"
                                          << "Custom";
        // Analog and RS232 blank the panel, while an unknown motor leaves it unchanged.
        QTest::newRow("analog: blank") << 2 << 0 << ActiveMotorPanel::Blank << "" << "";
        QTest::newRow("RS232: blank") << 5 << 0 << ActiveMotorPanel::Blank << "" << "";
        QTest::newRow("unknown motor: unchanged") << 6 << 0 << ActiveMotorPanel::Unchanged << "" << "";
    }
    void activeMotorPanel()
    {
        QFETCH(int, motor);
        QFETCH(int, encoder);
        QFETCH(ActiveMotorPanel::Kind, kind);
        QFETCH(QString, frameStyle);
        QFETCH(QString, labelText);

        // The leading :: calls the free function rather than this slot.
        const ActiveMotorPanel panel = ::activeMotorPanel(motor, encoder);
        QCOMPARE(panel.kind, kind);
        QCOMPARE(panel.frameStyle, frameStyle);
        QCOMPARE(panel.labelText, labelText);
    }
};

// Runs without widgets, so no QApplication is needed.
QTEST_GUILESS_MAIN(TestCatalogues)
#include "test_catalogues.moc"
