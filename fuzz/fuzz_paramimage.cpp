// The parameter image on any reply, and what the pages and a restore make of
// it without a window: the image holds the frame's own bytes and nothing past
// its length; every parameter reads within its width, has a bounded plain
// text, and writes back into its own bytes only; the rows the pages select
// for the image lie in their lists and lead back to the same codes when the
// operator applies them; and a restore of one image onto another leaves
// nothing to differ.

#include "fuzzinput.h"

#include "console/catalogues.h"
#include "console/parametertable.h"
#include "console/snapshotfile.h"

#include <QSet>

using fuzzinput::check;

namespace {

// The longest value text that isPlainText accepts as plain in these checks.
constexpr int MAX_VALUE_TEXT = 64;

void checkParameters(const param_t& image, const param_t& other)
{
    for (const ParameterInfo& info : parameterTable()) {
        // Byte 0 holds the image kind, so no slot may start there, and every slot must end inside
        // the image: a 4-byte slot that starts at byte n needs n + 4 within sizeof image.bytes.
        check(info.byte >= 1 && info.byte + info.width <= int(sizeof image.bytes), "slot outside the image");
        const uint32_t value = parameterValue(image, info);
        check(value <= info.maxValue(), "value wider than its slot");
        // Width 4 reads little-endian; every other width reads one byte.
        check(value == (info.width == 4 ? readLe32(image.bytes + info.byte) : image.bytes[info.byte]),
              "value not the slot's bytes");

        const QString text = parameterValueText(info, value);
        check(fuzzinput::isPlainText(text, MAX_VALUE_TEXT), "value text not plain or too long");
        // The text may add words after the number, but value 3 must always begin with '3'.
        check(text.startsWith(QString::number(value)), "value text does not start with the value");
        const QString name = parameterValueName(info, value);
        switch (info.naming) {
        // Each naming has its own rule for when a value gets words: motors up to MOTOR_RS232,
        // encoders up to ENCODER_1024 and lens values 0 and 1 are named, and higher values are
        // not.
        case ValueNaming::Number:
            check(name.isEmpty(), "a plain number named");
            break;
        case ValueNaming::Motor:
            check(name.isEmpty() == (value > MOTOR_RS232), "motor naming");
            break;
        case ValueNaming::Encoder:
            check(name.isEmpty() == (value > ENCODER_1024), "encoder naming");
            break;
        case ValueNaming::ExternalLens:
            check(name.isEmpty() == (value > 1), "lens naming");
            break;
        case ValueNaming::Axes:
        case ValueNaming::OnOff:
            check(!name.isEmpty(), "bits or switch without words");
            break;
        }

        // A write reaches its own bytes and no other parameter's.
        param_t copy = other;
        setParameterValue(copy, info, value);
        check(parameterValue(copy, info) == value, "written value reads back different");
        for (const ParameterInfo& rest : parameterTable()) {
            if (rest.identifier != info.identifier)
                check(parameterValue(copy, rest) == parameterValue(other, rest), "write reached another parameter");
        }
        check(copy.bytes[0] == other.bytes[0], "write reached the image kind");
    }
}

// What the pages select for an image, as the refresh computes it.
void checkPages(const param_t& image)
{
    // Only known encoder codes, up to ENCODER_1024, must map to a list row that gives the same
    // code back.
    const int encoder = image.bytes[PB_ENCODER];
    if (encoder <= ENCODER_1024) {
        const int row = encoderRowOfCode(encoder);
        check(row >= 0 && row < ENCODER_LIST_ROWS, "encoder row outside the list");
        check(encoderCodeOfRow(row) == encoder, "encoder row applies another code");
        check(!encoderText(encoder).isEmpty(), "known encoder without text");
    }

    const int stored = image.bytes[PB_MOTOR_MANUF];
    // Only stored motor codes in the manufacturer range must round-trip through their list's row,
    // both when applied and when sent.
    if (stored >= MOTOR_FAULHABER_2342 && stored <= MOTOR_MAXON_DCX22S) {
        const ManufacturerList list = manufacturerListFor(stored);
        const int row = manufacturerRowOfMotor(stored);
        check(row >= 0 && row < manufacturerTexts(list).size(), "manufacturer row outside the list");
        check(motorCodeOfManufacturerRow(list, row) == stored, "manufacturer row applies another motor");
        check(motorCodeToSendNow(list, row) == stored, "manufacturer row sends another motor");
    }

    // The motor type and the running motor are each checked against the same encoder byte.
    for (const int motor : {int(image.bytes[PB_MOTOR_TYPE]), int(image.bytes[PB_RUNNING_MOTOR])}) {
        check(motorText(motor).isEmpty() == (motor > MOTOR_RS232), "motor text");
        const ProductKit kit = LookupProductKit(motor, encoder);
        // A single kit has one row for a known motor and none otherwise, a triple kit has three,
        // and analog and RS232 kits mark their first row as -1 and -2.
        switch (kit.kitClass) {
        case KIT_SINGLE:
            check(!kit.rows[1] && !kit.rows[2], "single kit with more rows");
            check(kit.rows[0].has_value() == (motor <= MOTOR_RS232), "kit of an unknown motor");
            break;
        case KIT_TRIPLE:
            check(kit.rows[0] && kit.rows[1] && kit.rows[2], "triple kit without three rows");
            break;
        case KIT_ANALOG:
            check(motor == MOTOR_ANALOG && kit.rows[0] == -1, "analog kit");
            break;
        case KIT_RS232:
            check(motor == MOTOR_RS232 && kit.rows[0] == -2, "RS232 kit");
            break;
        default:
            fuzzinput::fail("kit class outside its range");
        }
        // A kit has text exactly when it has a first row.
        check(kit.rows[0].has_value() == !kit.text.isEmpty(), "kit text");
        if (kit.kitClass == KIT_SINGLE || kit.kitClass == KIT_TRIPLE) {
            for (const std::optional<int>& row : kit.rows) {
                if (!row)
                    continue;
                // The page selects this row: it must exist.
                check(*row >= 0 && *row < PRODUCT_KIT_ROWS, "kit row outside the list");
                if (*row == 0)
                    continue;  // "Custom" stands for no motor and encoder
                // The kit shown names the motor and encoder the unit holds.
                const std::optional<KitRows> back = kitRowsOfKit(*row);
                // A kit row must lead back through the Digital manufacturer list to the same motor
                // code, and to the encoder the image holds.
                check(back && motorCodeOfManufacturerRow(ManufacturerList::Digital, back->manufacturerRow) == motor &&
                          encoderCodeOfRow(back->encoderRow) == encoder,
                      "kit shown for another motor or encoder");
            }
        }

        const ActiveMotorPanel panel = activeMotorPanel(motor, encoder);
        // Only motors above MOTOR_RS232 leave the panel unchanged, only analog and RS232 may blank
        // it, and every other kind needs a frame style.
        check((panel.kind == ActiveMotorPanel::Unchanged) == (motor > MOTOR_RS232), "panel of an unknown motor");
        check(panel.kind != ActiveMotorPanel::Blank || motor == MOTOR_ANALOG || motor == MOTOR_RS232, "blank panel");
        check(panel.kind != ActiveMotorPanel::KitText || !panel.labelText.isEmpty(), "kit panel without text");
        check(panel.kind == ActiveMotorPanel::Unchanged || panel.kind == ActiveMotorPanel::Blank ||
                  !panel.frameStyle.isEmpty(),
              "panel without a style");
    }
}

void checkRestore(const param_t& wanted, const param_t& current)
{
    // differences must list exactly the writable parameters whose values differ, each with its key
    // and both texts as the table gives them.
    const QList<ParameterDifference> diffs = differences(wanted, current);
    const QList<ParameterInfo>& table = parameterTable();
    int lastIndex = -1;
    QSet<int> listed;
    for (const ParameterDifference& d : diffs) {
        const ParameterInfo* info = parameterByIdentifier(d.identifier);
        check(info && info->writable, "difference in an unwritable parameter");
        check(QLatin1String(info->key) == d.key, "difference with another key");
        const uint32_t a = parameterValue(wanted, *info);
        const uint32_t b = parameterValue(current, *info);
        check(a != b, "difference of equal values");
        check(d.snapshotText == parameterValueText(*info, a) && d.currentText == parameterValueText(*info, b),
              "difference texts");
        int index = 0;
        while (table.at(index).identifier != d.identifier)
            ++index;
        // The table index must grow strictly from one difference to the next, which rules out both
        // reordering and duplicates.
        check(index > lastIndex, "differences out of table order");
        lastIndex = index;
        listed.insert(d.identifier);
    }
    for (const ParameterInfo& info : table) {
        if (info.writable && parameterValue(wanted, info) != parameterValue(current, info))
            check(listed.contains(info.identifier), "a differing parameter not listed");
    }

    // An image compared with itself must need no writes.
    check(restoreIdentifiers(wanted, wanted).isEmpty(), "an image differs from itself");
    param_t restored = current;
    // Applying only the listed identifiers' wanted values to a copy of current must leave
    // verifyRestore with nothing, and must not change the running-motor byte.
    for (const int id : restoreIdentifiers(wanted, current)) {
        const ParameterInfo* info = parameterByIdentifier(id);
        setParameterValue(restored, *info, parameterValue(wanted, *info));
    }
    check(verifyRestore(wanted, restored).isEmpty(), "a restore leaves differences");
    check(restored.bytes[PB_RUNNING_MOTOR] == current.bytes[PB_RUNNING_MOTOR], "a restore wrote the running motor");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Qt messages are silenced so that warnings from the checked code do not flood the run's
    // output.
    qInstallMessageHandler(fuzzinput::silentHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const MsgU_t msg = fuzzinput::replyOf(ID_PARAM, data, size);
    // counted is the reply's payload byte count, capped at the size of param_t.
    const int counted = std::min<int>(fuzzinput::payloadBytesOf(msg), sizeof(param_t));
    const param_t image = parameterImageOf(msg);
    // Bytes below counted come from the payload and the rest are zero: a 10-byte payload fills
    // bytes 0 to 9 and leaves every other byte 0.
    for (int i = 0; i < int(sizeof image.bytes); ++i)
        check(image.bytes[i] == (i < counted ? msg.payload[i] : 0), "image byte not the frame's");

    // The unit's image before: the bytes after the reply's, as many as there are.
    param_t other;
    std::memset(&other, 0, sizeof other);
    // The second image starts after one byte plus a param_t's worth of input; an input 5 bytes
    // longer than skip fills the first 5 bytes of other and leaves the rest zero.
    const size_t skip = 1 + sizeof(param_t);
    if (size > skip)
        std::memcpy(other.bytes, data + skip, std::min(size - skip, sizeof other.bytes));

    checkParameters(image, other);
    checkPages(image);
    // The restore is checked both ways, so each image serves once as the snapshot and once as the
    // unit's current values.
    checkRestore(image, other);
    checkRestore(other, image);
    return 0;
}
