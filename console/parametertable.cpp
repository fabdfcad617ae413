/*
 * Holds the fixed table of the unit's parameters, along with helpers that find a row, cut a
 * parameter image out of a reply, and read, write and put a value into words. Each row takes its
 * byte offset and width from paramSlotOf, so they are not written down a second time here. The
 * table is built on its first use and shared from then on, and every lookup returns a pointer into
 * it. Values move through readParamSlot and writeParamSlot using the row's byte and width.
 * parameterValueText joins the number, its unit and, for named kinds, the catalogue's words.
 */
#include "console/parametertable.h"

#include "console/catalogues.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

ParameterInfo row(int identifier, const char* key, const char* name, const char* unit, bool writable,
                  ValueNaming naming)
{
    const ParamSlot slot = paramSlotOf(identifier);
    // In debug builds this stops an identifier that paramSlotOf does not place (byte below 0).
    Q_ASSERT(slot.byte >= 0);
    return {identifier, key, name, slot.byte, slot.width, unit, writable, naming};
}

QString axesText(uint32_t bits)
{
    QStringList axes;
    // Bits above 4 are ignored: 5 gives "focus, zoom", and 0 or 8 gives "none".
    if (bits & 1)
        axes << QStringLiteral("focus");
    if (bits & 2)
        axes << QStringLiteral("iris");
    if (bits & 4)
        axes << QStringLiteral("zoom");
    return axes.isEmpty() ? QStringLiteral("none") : axes.join(QStringLiteral(", "));
}

}  // namespace

const QList<ParameterInfo>& parameterTable()
{
    // A function-local static: built once on the first call, with initialisation that C++11 makes
    // thread-safe.
    static const QList<ParameterInfo> table = {
        row(46, "sleep-delay", "Sleep Delay", "sec", true, ValueNaming::Number),
        row(47, "shutdown-delay", "Shutdown Delay", "min", true, ValueNaming::Number),
        row(48, "init-current-limit", "Init Current Limit", "%", true, ValueNaming::Number),
        row(49, "max-run-speed", "Max Run Speed", "rpm", true, ValueNaming::Number),
        row(50, "run-acceleration", "Run Acceleration", "rpm/s", true, ValueNaming::Number),
        row(51, "motor-type", "Motor Type", "", true, ValueNaming::Motor),
        // The unit reports the motor it runs; it follows the motor type.
        row(52, "running-motor", "Running Motor", "", false, ValueNaming::Motor),
        row(53, "encoder", "Encoder", "", true, ValueNaming::Encoder),
        row(54, "direction", "Default Direction", "", true, ValueNaming::Number),
        row(55, "motor-manufacturer", "Motor Manufacturer", "", true, ValueNaming::Motor),
        row(79, "lens-axes", "External Lens Axes", "", true, ValueNaming::Axes),
        row(81, "buzzer", "Use Buzzer", "", true, ValueNaming::OnOff),
        row(84, "external-lens", "External Lens", "", true, ValueNaming::ExternalLens),
    };
    return table;
}

const ParameterInfo* parameterByIdentifier(int identifier)
{
    // A linear search over the table's 13 rows. The pointer stays valid for the life of the
    // program.
    for (const ParameterInfo& info : parameterTable()) {
        if (info.identifier == identifier)
            return &info;
    }
    return nullptr;
}

const ParameterInfo* parameterByKey(const QString& key)
{
    for (const ParameterInfo& info : parameterTable()) {
        // The key must match exactly, including case.
        if (key == QLatin1String(info.key))
            return &info;
    }
    return nullptr;
}

param_t parameterImageOf(const MsgU_t& msg)
{
    // Payload bytes are the frame length minus the header, limited to 0 to MSGU_PAYLOAD_SIZE. A
    // length shorter than the header gives 0 bytes and an all-zero image.
    const int payloadBytes = std::clamp(int(msg.length) - FRAME_HEADER_SIZE, 0, MSGU_PAYLOAD_SIZE);
    param_t image;
    std::memset(&image, 0, sizeof image);
    // The copy is also capped at the image's own size.
    std::memcpy(image.bytes, msg.payload, size_t(std::min<int>(payloadBytes, sizeof image.bytes)));
    return image;
}

uint32_t parameterValue(const param_t& params, const ParameterInfo& info)
{
    return readParamSlot(params, {info.identifier, info.byte, info.width});
}

void setParameterValue(param_t& params, const ParameterInfo& info, uint32_t value)
{
    writeParamSlot(params, {info.identifier, info.byte, info.width}, value);
}

QString parameterValueName(const ParameterInfo& info, uint32_t value)
{
    // Codes above int range are unknown to every catalogue.
    const int code = value > 0x7FFFFFFFu ? -1 : int(value);
    switch (info.naming) {
    case ValueNaming::Number:
        return QString();
    case ValueNaming::Motor:
        return motorText(code);
    case ValueNaming::Encoder:
        return encoderText(code);
    case ValueNaming::ExternalLens: {
        const QStringList lenses = externalLensTexts();
        // A code outside the lens list gives an empty name.
        return code >= 0 && code < lenses.size() ? lenses.at(code) : QString();
    }
    case ValueNaming::Axes:
        return axesText(value);
    case ValueNaming::OnOff:
        return value == 1 ? QStringLiteral("on") : QStringLiteral("off");
    }
    return QString();
}

QString parameterValueText(const ParameterInfo& info, uint32_t value)
{
    QString text = QString::number(value);
    // unit is an empty C string when the parameter has none, so its first character decides.
    if (*info.unit)
        text += QLatin1Char(' ') + QLatin1String(info.unit);
    // Plain numbers return before any catalogue lookup.
    if (info.naming == ValueNaming::Number)
        return text;
    const QString name = parameterValueName(info, value);
    return text + QStringLiteral(" (%1)").arg(name.isEmpty() ? QStringLiteral("unknown code") : name);
}
