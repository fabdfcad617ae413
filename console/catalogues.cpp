/*
 * Maps motor and encoder codes to the texts and list rows the pages show, and maps rows back to
 * codes. Fixed tables are indexed either by code (motorTexts, encoderTexts) or by list row
 * (digitalMotorOfRow, encoderCodeOfListRow, kitTexts, kitRows). The lookups check bounds against
 * these tables and return empty text, -1 or an empty optional for codes and rows they do not hold.
 * LookupProductKit chooses kit rows for a motor and encoder pair, and activeMotorPanel turns that
 * result into what the active-motor panels show. Texts are translated in the "Catalogues" context
 * on each call, so the translator installed at that moment applies.
 */
#include "console/catalogues.h"

#include <QCoreApplication>

namespace {

// Product and motor names go through the translator like every operator text;
// a catalogue that has no entry for a name leaves it as it is.
QString translated(const char* text)
{
    return QCoreApplication::translate("Catalogues", text);
}

// Indexed by motor code.
const char* const motorTexts[] = {
    QT_TRANSLATE_NOOP("Catalogues", "Faulhaber 2342"),
    QT_TRANSLATE_NOOP("Catalogues", "Faulhaber 1727"),
    QT_TRANSLATE_NOOP("Catalogues", "Analog"),
    QT_TRANSLATE_NOOP("Catalogues", "Faulhaber 1741"),
    QT_TRANSLATE_NOOP("Catalogues", "Maxon DCX22S"),
    QT_TRANSLATE_NOOP("Catalogues", "RS232 compatible"),
};
// Entries follow the MotorCode values 0..5, so a code is its own index, and motorText returns
// empty text for any code outside 0..motorCount-1.
constexpr int motorCount = int(sizeof motorTexts / sizeof motorTexts[0]);

// Digital manufacturer list, by row.
constexpr int digitalMotorOfRow[] = {MOTOR_FAULHABER_1727, MOTOR_FAULHABER_1741, MOTOR_FAULHABER_2342,
                                     MOTOR_MAXON_DCX22S};
// The digital list is not in code order. Row 0 is 1727 (code 1), row 1 is 1741 (code 3), row 2 is
// 2342 (code 0) and row 3 is Maxon (code 4). Both directions of the row-to-code mapping use this
// table and its count of 4.
constexpr int digitalRows = int(sizeof digitalMotorOfRow / sizeof digitalMotorOfRow[0]);

// Encoder list, by row; the last row shows code 3 without a text.
constexpr int encoderCodeOfListRow[] = {ENCODER_128, ENCODER_256, ENCODER_512, ENCODER_1024};

// Indexed by encoder code.
const char* const encoderTexts[] = {"512", "256", "128", "1024"};
// Entries follow the EncoderCode values, so "512" is code 0 and "1024" is code 3. The numbers are
// shown as they are and never translated.
constexpr int encoderCount = int(sizeof encoderTexts / sizeof encoderTexts[0]);

// The row order here must match kitRows and the literal row numbers that LookupProductKit passes
// to singleKit and tripleKit. Rows 1..3 are LM44 kits, 4..6 LM31 kits, and 7..9 are reached only
// through triple kits.
const char* const kitTexts[PRODUCT_KIT_ROWS] = {
    QT_TRANSLATE_NOOP("Catalogues", "Custom"),
    "LM44-F256",
    "LM44-F512",
    "LM44-M512",
    "LM31-256",
    "LM31-512",
    "LM31-L",
    "Preston DM-1",
    "Preston DM-2",
    "Preston DM-1X",
};

// Kit row -> manufacturer row and encoder row of the digital lists.
constexpr KitRows kitRows[PRODUCT_KIT_ROWS] = {
    {-1, -1},  // Custom
    {2, 1},    // LM44-F256: Faulhaber 2342, 256
    {2, 2},    // LM44-F512: Faulhaber 2342, 512
    {3, 2},    // LM44-M512: Maxon DCX22S, 512
    {0, 1},    // LM31-256: Faulhaber 1727, 256
    {0, 2},    // LM31-512: Faulhaber 1727, 512
    {1, 2},    // LM31-L: Faulhaber 1741, 512
    {2, 1},    // Preston DM-1 shares LM44-F256
    {2, 2},    // Preston DM-2 shares LM44-F512
    {2, 2},    // Preston DM-1X shares LM44-F512
};

// Only rows[0] is written, so rows[1] and rows[2] stay empty optionals. The row indexes kitTexts
// without a check and must lie in 0..PRODUCT_KIT_ROWS-1; LookupProductKit passes only constants in
// that range.
ProductKit singleKit(int row)
{
    ProductKit kit;
    kit.kitClass = KIT_SINGLE;
    kit.rows[0] = row;
    kit.text = translated(kitTexts[row]);
    return kit;
}

// All three rows are kept, even when one repeats, but the text lists each name once. For example,
// tripleKit(1, 7, 7) keeps rows {1, 7, 7} and its text is "LM44-F256 | Preston DM-1".
ProductKit tripleKit(int first, int second, int third)
{
    ProductKit kit;
    kit.kitClass = KIT_TRIPLE;
    kit.rows = {first, second, third};
    // A row named twice appears once in the text.
    QStringList names;
    for (int row : {first, second, third}) {
        const QString name = translated(kitTexts[row]);
        if (!names.contains(name))
            names << name;
    }
    kit.text = names.join(QStringLiteral(" | "));
    return kit;
}

} // namespace

const char* const ENCODER_ICON = ":/icons/disc.ico";
const char* const STYLE_KIT_TEXT = "font: bold 22px;";
const char* const STYLE_PICTURE_LM44 = "image: url(:/main/LM44.png);";
const char* const STYLE_PICTURE_LM31 = "image: url(:/main/LM31.png);";

QString motorText(int motorCode)
{
    if (motorCode < 0 || motorCode >= motorCount)
        return QString();
    return translated(motorTexts[motorCode]);
}

// Any code other than 2 selects the digital list, including RS232 and unknown codes.
ManufacturerList manufacturerListFor(int motorCode)
{
    return motorCode == MOTOR_ANALOG ? ManufacturerList::Analog : ManufacturerList::Digital;
}

QStringList manufacturerTexts(ManufacturerList list)
{
    if (list == ManufacturerList::Analog)
        return {motorText(MOTOR_ANALOG)};
    QStringList texts;
    for (int code : digitalMotorOfRow)
        texts << motorText(code);
    return texts;
}

// For example, code 0 (2342) gives row 2. RS232 (code 5) and unknown codes are not in
// digitalMotorOfRow and give -1.
int manufacturerRowOfMotor(int motorCode)
{
    if (motorCode == MOTOR_ANALOG)
        return 0;
    for (int row = 0; row < digitalRows; ++row) {
        if (digitalMotorOfRow[row] == motorCode)
            return row;
    }
    return -1;
}

std::optional<int> motorCodeOfManufacturerRow(ManufacturerList list, int row)
{
    if (list == ManufacturerList::Analog)
        return row == 0 ? std::optional<int>(MOTOR_ANALOG) : std::nullopt;
    if (row < 0 || row >= digitalRows)
        return std::nullopt;
    return digitalMotorOfRow[row];
}

// Unlike motorCodeOfManufacturerRow, this always yields a code. Row -1 gives 1741 (code 3), row 4
// gives 2342 (code 0), and row 1 gives 1741 through the table.
int motorCodeToSendNow(ManufacturerList list, int row)
{
    if (list == ManufacturerList::Analog)
        return MOTOR_ANALOG;
    if (row < 0)
        return MOTOR_FAULHABER_1741;
    if (row >= digitalRows)
        return MOTOR_FAULHABER_2342;
    return digitalMotorOfRow[row];
}

QString encoderText(int encoderCode)
{
    if (encoderCode < 0 || encoderCode >= encoderCount)
        return QString();
    return QString::fromLatin1(encoderTexts[encoderCode]);
}

QStringList encoderListTexts()
{
    QStringList texts;
    for (int row = 0; row < ENCODER_LIST_ROWS; ++row)
        texts << (row == ENCODER_BLANK_ROW ? QString() : encoderText(encoderCodeOfListRow[row]));
    return texts;
}

// Code 2 (128) gives row 0 and code 0 (512) gives row 2. Code 3 finds the blank row 3. A code that
// is not in the table, such as 7 or -1, is returned unchanged as the row.
int encoderRowOfCode(int encoderCode)
{
    for (int row = 0; row < ENCODER_LIST_ROWS; ++row) {
        if (encoderCodeOfListRow[row] == encoderCode)
            return row;
    }
    return encoderCode;
}

std::optional<int> encoderCodeOfRow(int row)
{
    if (row < 0 || row >= ENCODER_LIST_ROWS)
        return std::nullopt;
    // Row 3 still yields code 3 (1024), although that row shows no text.
    return encoderCodeOfListRow[row];
}

QStringList productKitTexts()
{
    QStringList texts;
    for (const char* text : kitTexts)
        texts << translated(text);
    return texts;
}

std::optional<KitRows> kitRowsOfKit(int kitRow)
{
    if (kitRow < 0 || kitRow >= PRODUCT_KIT_ROWS)
        return std::nullopt;
    return kitRows[kitRow];
}

// Returned rows are kitTexts indices. Any encoder other than the listed ones falls back to the
// "Custom" row 0. An unknown motor gets a default ProductKit with no row written, which
// activeMotorPanel reads as Unchanged.
ProductKit LookupProductKit(int motorCode, int encoderCode)
{
    switch (motorCode) {
    case MOTOR_FAULHABER_2342:
        if (encoderCode == ENCODER_256)
            return tripleKit(1, 7, 7);
        if (encoderCode == ENCODER_512)
            return tripleKit(2, 8, 9);
        return singleKit(0);
    case MOTOR_FAULHABER_1727:
        if (encoderCode == ENCODER_256)
            return singleKit(4);
        if (encoderCode == ENCODER_512)
            return singleKit(5);
        return singleKit(0);
    case MOTOR_ANALOG: {
        ProductKit kit;
        kit.kitClass = KIT_ANALOG;
        // -1 and -2 are markers and not kit rows; activeMotorPanel picks Blank for these classes
        // before it looks at rows.
        kit.rows[0] = -1;
        kit.text = motorText(MOTOR_ANALOG);
        return kit;
    }
    case MOTOR_FAULHABER_1741:
        return singleKit(encoderCode == ENCODER_512 ? 6 : 0);
    case MOTOR_MAXON_DCX22S:
        return singleKit(encoderCode == ENCODER_512 ? 3 : 0);
    case MOTOR_RS232: {
        ProductKit kit;
        kit.kitClass = KIT_RS232;
        kit.rows[0] = -2;
        kit.text = motorText(MOTOR_RS232);
        return kit;
    }
    default:
        return ProductKit();
    }
}

QStringList externalLensTexts()
{
    return {QStringLiteral("Fujinon"), QStringLiteral("Canon")};
}

// For example, 1727 with 256 gives singleKit(4), so the panel shows the LM31 picture. 2342 with
// 512 gives a triple kit, so it shows KitText "LM44-F512 | Preston DM-2 | Preston DM-1X". 1741
// with 256 gives row 0, so it shows KitText "Custom".
ActiveMotorPanel activeMotorPanel(int runningMotorCode, int encoderCode)
{
    const ProductKit kit = LookupProductKit(runningMotorCode, encoderCode);
    ActiveMotorPanel panel;
    if (kit.kitClass == KIT_ANALOG || kit.kitClass == KIT_RS232) {
        panel.kind = ActiveMotorPanel::Blank;
        return panel;
    }
    // Only the default kit of an unknown motor leaves rows[0] empty.
    if (!kit.rows[0])
        return panel;  // unknown motor
    const int first = *kit.rows[0];
    if (kit.kitClass == KIT_TRIPLE || first == 0) {
        panel.kind = ActiveMotorPanel::KitText;
        panel.frameStyle = QString::fromLatin1(STYLE_KIT_TEXT);
        panel.labelText = kit.text;
    } else if (first >= 1 && first <= 3) {
        panel.kind = ActiveMotorPanel::Picture;
        panel.frameStyle = QString::fromLatin1(STYLE_PICTURE_LM44);
    } else if (first >= 4 && first <= 6) {
        panel.kind = ActiveMotorPanel::Picture;
        panel.frameStyle = QString::fromLatin1(STYLE_PICTURE_LM31);
    }
    return panel;
}
