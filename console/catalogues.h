#ifndef CATALOGUES_H
#define CATALOGUES_H

// The controller's catalogues: motor, encoder, product-kit and external-lens
// codes, their texts and the rows of the lists that show them on the pages.
// Plain tables and functions, so the pages and the tests share one truth.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Motor codes (parameter bytes 12, 13 and 16).
enum MotorCode : int {
    MOTOR_FAULHABER_2342 = 0,
    MOTOR_FAULHABER_1727 = 1,
    MOTOR_ANALOG = 2,
    MOTOR_FAULHABER_1741 = 3,
    MOTOR_MAXON_DCX22S = 4,
    MOTOR_RS232 = 5,
};

// Encoder codes (parameter byte 14).
enum EncoderCode : int {
    ENCODER_512 = 0,
    ENCODER_256 = 1,
    ENCODER_128 = 2,
    ENCODER_1024 = 3,
};

// The text of a motor code; empty for a code the catalogue does not know.
QString motorText(int motorCode);

// --- Manufacturer list (comboBox_UserTab_MotorManufacturer) -----------------

// The list holds either the digital motors or the single analog entry.
enum class ManufacturerList { Digital, Analog };

ManufacturerList manufacturerListFor(int motorCode);  // Analog for code 2 only
QStringList manufacturerTexts(ManufacturerList list);

// The row that shows a motor code in the list it belongs to (the analog list's
// row 0 for the analog code); -1 when the code has no row.
int manufacturerRowOfMotor(int motorCode);

// The motor an operator chose in the list: the analog list's row is the analog
// code, never a digital motor; no selection (row -1) or a row the list does not
// hold is no choice, so an Apply writes no motor type.
std::optional<int> motorCodeOfManufacturerRow(ManufacturerList list, int row);

// The motor sent at once when the operator picks a manufacturer: digital rows
// 0..3 as above, no row gives 1741, a row above 3 gives 2342; the analog list's
// row is the analog code.
int motorCodeToSendNow(ManufacturerList list, int row);

// --- Encoder list (listWidget_UserTab_EncoderType) --------------------------

constexpr int ENCODER_LIST_ROWS = 4;
constexpr int ENCODER_BLANK_ROW = 3;  // shows code 3; can be neither selected nor enabled
extern const char* const ENCODER_ICON;  // ":/icons/disc.ico", on every row but the blank one

QString encoderText(int encoderCode);   // empty for an unknown code
QStringList encoderListTexts();         // the four rows, the last one blank
// The row that shows an encoder code; a code above 3 names its own row number.
int encoderRowOfCode(int encoderCode);
// The encoder an operator chose; no selection or a row outside the list is no choice.
std::optional<int> encoderCodeOfRow(int row);

// --- Product kits (listWidget_UserTab_ProductKit) ---------------------------

constexpr int PRODUCT_KIT_ROWS = 10;
QStringList productKitTexts();

// The manufacturer and encoder rows a kit stands for; -1 means no row
// selected (the "Custom" kit clears both).
struct KitRows {
    int manufacturerRow;
    int encoderRow;
};
// Empty for a row outside the kit list.
std::optional<KitRows> kitRowsOfKit(int kitRow);

// What LookupProductKit found.
enum KitClass : int {
    KIT_SINGLE = 0,    // one kit row (or none, for an unknown motor)
    KIT_TRIPLE = 1,    // three kit rows share this motor and encoder
    KIT_ANALOG = 2,    // analog motor, no kit row
    KIT_RS232 = 3,     // RS232-compatible motor, no kit row
};

struct ProductKit {
    int kitClass = KIT_SINGLE;
    QString text;
    // Rows as the lookup names them; an empty entry was not written, which
    // differs from the negative markers -1 (analog) and -2 (RS232).
    std::array<std::optional<int>, 3> rows;
};

ProductKit LookupProductKit(int motorCode, int encoderCode);

// --- External lens (comboBox_UserTab_External_Lens, parameter byte 19) ------

QStringList externalLensTexts();  // index 0 "Fujinon", 1 "Canon"

// --- Active-motor panels --------------------------------------------------

extern const char* const STYLE_KIT_TEXT;     // "font: bold 22px;"
extern const char* const STYLE_PICTURE_LM44; // "image: url(:/main/LM44.png);"
extern const char* const STYLE_PICTURE_LM31; // "image: url(:/main/LM31.png);"

// What the active-motor panels show for the running motor and encoder.
struct ActiveMotorPanel {
    enum Kind {
        Unchanged,  // unknown motor: leave the panels as they are
        KitText,    // frame style STYLE_KIT_TEXT, labelText in both labels
        Picture,    // labels emptied, frame style is the picture
        Blank,      // analog or RS232: frame style emptied, labels untouched
    };
    Kind kind = Unchanged;
    QString frameStyle;
    QString labelText;
};

ActiveMotorPanel activeMotorPanel(int runningMotorCode, int encoderCode);

#endif
