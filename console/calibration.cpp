/*
 * Runs the knob calibration as a state machine fed by status readings and the Start and Sample
 * buttons. Start begins waiting for the minimum; each accepted Sample moves on to the maximum,
 * then to finished. onStatus keeps the latest reading as the pending sample and returns what the
 * page shows; enabledButtons follows the state.
 */
#include "console/calibration.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

constexpr double KNOB_MARGIN = 10.0;   // counts to spare beyond the extreme readings
constexpr double KNOB_TOP = 4095.0;    // the 12-bit range of the reading
constexpr double KNOB_BOTTOM = 0.0;

QString translated(const char* text)
{
    return QCoreApplication::translate("KnobCalibration", text);
}

// The minimum passes inside POT_MIN_LOW..POT_MIN_HIGH inclusive; the maximum only strictly above
// POT_MAX_ABOVE.
bool minInRange(int reading)
{
    return reading >= POT_MIN_LOW && reading <= POT_MIN_HIGH;
}

bool maxInRange(int reading)
{
    return reading > POT_MAX_ABOVE;
}

QString style(const char* sheet)
{
    return QString::fromLatin1(sheet);
}

} // namespace

const char* const STYLE_INDICATOR_CREATE = "image: url(:/icons/Create.png);";
const char* const STYLE_INDICATOR_DANGER = "image: url(:/icons/Danger.png);";
const char* const STYLE_INDICATOR_OK = "image: url(:/icons/OK.png);";
const char* const STYLE_INDICATOR_NO = "image: url(:/icons/No.png);";

MsgD_t makeCalibrationCommand()
{
    // The command code goes little-endian into the first two payload bytes.
    MsgD_t msg = makeMsgD(ID_COMMAND);
    writeLe16(msg.payload, CALIBRATION_COMMAND_CODE);
    return msg;
}

QString KnobCalibration::stateText(int state, bool readingInRange)
{
    switch (state) {
    case CALIB_IDLE:
    case CALIB_FINISHED:  // the verdict record returns to idle at once
        return translated(QT_TRANSLATE_NOOP("KnobCalibration", "Idle: Click on Start!"));
    case CALIB_WAIT_MIN:
        return readingInRange ? translated(QT_TRANSLATE_NOOP("KnobCalibration", "Click on Sample!"))
                              : translated(QT_TRANSLATE_NOOP("KnobCalibration", "Turn to MIN position!"));
    case CALIB_WAIT_MAX:
        return readingInRange ? translated(QT_TRANSLATE_NOOP("KnobCalibration", "Click on Sample!"))
                              : translated(QT_TRANSLATE_NOOP("KnobCalibration", "Turn to MAX position"));
    default:
        return QStringLiteral("?");
    }
}

KnobCalibration::Display KnobCalibration::onStatus(int32_t reading)
{
    Display display;

    // The scale widens to cover every reading seen and never narrows.
    if (reading > std::trunc(lowerBound))
        lowerBound = double(reading) + KNOB_MARGIN;
    if (reading < std::trunc(upperBound))
        upperBound = double(reading) - KNOB_MARGIN;
    // lowerBound only rises, to a reading plus 10 when the reading passes it, and upperBound only
    // falls likewise; both stay within 0..4095. From lowerBound 1500, reading 2000 gives 2010,
    // 2005 leaves it, 4090 gives 4100, clamped to 4095.
    lowerBound = std::min(lowerBound, KNOB_TOP);
    upperBound = std::max(upperBound, KNOB_BOTTOM);
    display.knobLower = lowerBound;
    display.knobUpper = upperBound;
    display.knobValue = reading;

    switch (calibState) {
    case CALIB_IDLE:
        display.stateText = stateText(calibState, false);
        break;
    case CALIB_WAIT_MIN: {
        // While waiting, every reading replaces the pending sample and re-enables Sample by
        // clearing sampleTaken; the indicator shows whether this reading would pass.
        potMinSample = reading;
        sampleTaken = false;
        const bool inRange = minInRange(reading);
        display.stateText = stateText(calibState, inRange);
        display.minIndicator = style(inRange ? STYLE_INDICATOR_CREATE : STYLE_INDICATOR_DANGER);
        display.maxIndicator = QString();
        break;
    }
    case CALIB_WAIT_MAX: {
        // The minimum indicator judges the sample kept when Sample moved the run on.
        display.minIndicator = style(minInRange(potMinSample) ? STYLE_INDICATOR_OK : STYLE_INDICATOR_NO);
        potMaxSample = reading;
        sampleTaken = false;
        const bool inRange = maxInRange(reading);
        display.stateText = stateText(calibState, inRange);
        display.maxIndicator = style(inRange ? STYLE_INDICATOR_CREATE : STYLE_INDICATOR_DANGER);
        break;
    }
    case CALIB_FINISHED:
        // The finished state lasts one reading: it shows the maximum verdict and returns to idle.
        display.maxIndicator = style(maxInRange(potMaxSample) ? STYLE_INDICATOR_OK : STYLE_INDICATOR_NO);
        calibState = CALIB_IDLE;
        display.stateText = stateText(calibState, false);
        break;
    }
    return display;
}

bool KnobCalibration::onButton(bool isStart)
{
    if (isStart) {
        // A new run: nothing of an earlier run may be judged in this one.
        calibState = CALIB_WAIT_MIN;
        potMinSample = 0;
        potMaxSample = 0;
        sampleTaken = true;  // wait for a reading of this run
        return false;
    }
    // Sample outside a waiting state does nothing; true means a sample was taken and the state
    // advanced, e.g. from WAIT_MIN to WAIT_MAX.
    if (calibState != CALIB_WAIT_MIN && calibState != CALIB_WAIT_MAX)
        return false;
    if (sampleTaken)
        return false;  // the knob has not been read since the last sample
    sampleTaken = true;
    calibState = calibState == CALIB_WAIT_MIN ? CALIB_WAIT_MAX : CALIB_FINISHED;
    return true;
}

KnobCalibration::Buttons KnobCalibration::enabledButtons(bool connected) const
{
    Buttons buttons;
    // Disconnected, no button is enabled; connected, Start and Sample exclude each other by
    // whether a run is waiting.
    if (!connected)
        return buttons;
    const bool running = calibState == CALIB_WAIT_MIN || calibState == CALIB_WAIT_MAX;
    buttons.start = !running;
    buttons.sample = running;
    return buttons;
}
