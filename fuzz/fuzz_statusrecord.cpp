// The status record on any bytes, as the window takes it from a reply: the
// fields come from the frame's own bytes and nothing past its length, every
// value the panel shows stays within its field's range, the texts are plain
// text of bounded length that read back as the value, the identifier text
// keeps every byte, and the knob's calibration stays within the reading's
// range over a run of records with the operator's clicks between them.

#include "fuzzinput.h"

#include "console/calibration.h"
#include "console/statusrecord.h"
#include "console/statusrecording.h"

#include <QStringList>

#include <cmath>

using fuzzinput::check;

namespace {

// One record of the input: a click byte, the length byte, then the payload.
constexpr size_t RECORD_CHUNK = 2 + STATUS_RECORD_SIZE;

// Reverses rs232IdText: the bytes the text stands for.
QByteArray unescape(const QString& text)
{
    QByteArray bytes;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\')) {
            check(i + 3 < text.size(), "escape cut short");
            check(text.mid(i, 2) == QLatin1String("\\x"), "backslash not an escape");
            bool ok = false;
            const uint value = text.mid(i + 2, 2).toUInt(&ok, 16);
            check(ok && text.mid(i + 2, 2) == text.mid(i + 2, 2).toUpper(), "escape not two hex digits");
            bytes += char(value);
            i += 3;
        } else {
            bytes += char(text.at(i).unicode());
        }
    }
    return bytes;
}

void checkRecord(const StatusRecord& r, const uint8_t* payload, int counted)
{
    for (int i = 0; i < STATUS_RECORD_SIZE; ++i)
        check(r.byteAt(i) == (i < counted ? payload[i] : 0), "record byte not the frame's");
    check(r.byteAt(-1) == 0 && r.byteAt(STATUS_RECORD_SIZE) == 0, "byte outside the record");

    check(r.speedMagnitude() >= 0 && r.speedMagnitude() <= 2147483648LL, "speed magnitude range");
    check(r.currentMagnitude() >= 0 && r.currentMagnitude() <= 2147483648LL, "current magnitude range");
    check(r.speedText() == QString::number(r.speedMagnitude()), "speed text");
    check(r.currentText() == QString::number(r.currentMagnitude()), "current text");
    check(r.speedBarValue() == double(r.speedMagnitude()), "speed bar");
    check(r.servoBarValue() >= 0 && r.servoBarValue() <= 18446744073709551616.0, "servo bar range");

    for (const int percent : {r.focusPercent(), r.irisPercent(), r.zoomPercent()})
        check(percent >= 0 && percent <= 99, "position percent range");

    for (const double volts : {r.batteryTxVolts(), r.batteryRxVolts()})
        check(volts >= 0 && volts <= 32768.0, "battery volts range");
    const QString tx = r.batteryTxText();
    const QString rx = r.batteryRxText();
    for (const QString& t : {tx, rx})
        check(fuzzinput::isPlainText(t, 8) && t.count(QLatin1Char('.')) == 1 && t.indexOf('.') == t.size() - 3,
              "battery text not \"%.2f\" of a bounded value");
    check(std::fabs(tx.toDouble() - r.batteryTxVolts()) <= 0.005 + 1e-9, "battery tx text");
    check(std::fabs(rx.toDouble() - r.batteryRxVolts()) <= 0.005 + 1e-9, "battery rx text");

    bool ok = false;
    check(r.btQualityText().toULongLong(&ok) == r.btQuality() && ok, "radio quality text");
    check(r.potText().toInt(&ok) == r.pot() && ok && r.potText().size() >= 2, "knob text");
    const QString source = r.sourceText();
    check(source == (r.source() == 1 ? QLatin1String("Master") : r.source() == 0 ? QLatin1String("Slave") : QLatin1String("?")),
          "source text");

    check(r.motorPresent() == (r.isMaster() ? (r.flags() & 3) != 0 : r.motorByte() != 0), "motor presence");
    check(r.externalControl() == ((r.flags() & 0x0C) != 0), "external control");

    const QByteArray id = r.rs232IdBytes();
    check(id.size() == std::min<int>(r.rs232IdLength(), RS232_ID_MAX_LENGTH), "identifier length");
    check(id == QByteArray(reinterpret_cast<const char*>(r.data() + ST_RS232_TEXT), id.size()),
          "identifier bytes");
    const QString idText = r.rs232IdText();
    check(fuzzinput::isPlainText(idText, 4 * RS232_ID_MAX_LENGTH), "identifier text not plain or too long");
    QByteArray kept = id;
    while (kept.endsWith('\0'))
        kept.chop(1);
    check(unescape(idText) == kept, "identifier text loses or changes bytes");

    // The plotted and recorded columns are the panel's values.
    check(statusChannelValue(r, StatusChannel::Speed) == r.speedBarValue(), "speed column");
    check(statusChannelValue(r, StatusChannel::Focus) == r.focusPercent(), "focus column");
    for (int c = 0; c < STATUS_CHANNEL_COUNT; ++c)
        check(std::isfinite(statusChannelValue(r, StatusChannel(c))), "column value not finite");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(fuzzinput::silentHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KnobCalibration calibration;
    double lower = calibration.knobLowerBound();
    double upper = calibration.knobUpperBound();

    for (size_t pos = 0; pos < size; pos += RECORD_CHUNK) {
        const uint8_t clicks = data[pos];
        const size_t rest = size - pos - 1;
        const MsgU_t msg = fuzzinput::replyOf(ID_STATUS, data + pos + 1, std::min(rest, RECORD_CHUNK - 1));
        const int counted = std::min(fuzzinput::payloadBytesOf(msg), STATUS_RECORD_SIZE);

        const StatusRecord r = StatusRecord::fromMessage(msg);
        checkRecord(r, msg.payload, counted);
        // The record of the bytes alone is the same.
        check(StatusRecord(msg.payload, counted) == r, "record of a frame differs from its bytes");

        if (clicks & 1)
            calibration.onButton(true);
        const calib_state_t before = calibration.state();
        const KnobCalibration::Display d = calibration.onStatus(r.pot());
        check(d.knobValue == r.pot(), "knob shows another reading");
        check(d.knobLower <= 4095.0 && d.knobUpper >= 0.0, "knob scale outside the reading's range");
        check(d.knobLower >= lower && d.knobUpper <= upper, "knob scale narrowed");
        lower = d.knobLower;
        upper = d.knobUpper;
        check(!d.stateText.isEmpty() && d.stateText != QLatin1String("?"), "calibration state text");
        check(before != CALIB_FINISHED || calibration.state() == CALIB_IDLE, "finished run not back to idle");
        if (clicks & 2) {
            const bool send = calibration.onButton(false);
            check(!send || before == CALIB_WAIT_MIN || before == CALIB_WAIT_MAX, "sample sent outside a run");
            check(!calibration.onButton(false), "second sample on one reading");
        }
    }
    return 0;
}
