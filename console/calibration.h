#ifndef CALIBRATION_H
#define CALIBRATION_H

// The hand unit's knob calibration: the state of the guided procedure, the
// knob's widening scale, and what the page shows for each status record.
// The controller takes its own reading when the calibration command arrives;
// the samples here only judge where the knob stood.

#include "link/msgtypes.h"

#include <QString>

#include <cstdint>
#include <optional>

enum calib_state_t : int { CALIB_IDLE = 0, CALIB_WAIT_MIN = 1, CALIB_WAIT_MAX = 2, CALIB_FINISHED = 3 };

// Readings accepted at the clockwise (MIN) and anticlockwise (MAX) end stops.
constexpr int POT_MIN_LOW = 61;
constexpr int POT_MIN_HIGH = 119;
constexpr int POT_MAX_ABOVE = 3790;

// Indicator style sheets.
extern const char* const STYLE_INDICATOR_CREATE;  // take the sample now
extern const char* const STYLE_INDICATOR_DANGER;  // not yet in range
extern const char* const STYLE_INDICATOR_OK;      // the sample was in range
extern const char* const STYLE_INDICATOR_NO;      // the sample was out of range

// The calibration command: ID_COMMAND with code 0x0010; never answered.
constexpr uint16_t CALIBRATION_COMMAND_CODE = 0x0010;
MsgD_t makeCalibrationCommand();

class KnobCalibration
{
public:
    // What one status record changes on the page. An empty optional leaves
    // the widget as it is; an empty string empties it.
    struct Display {
        double knobLower = 0;   // scale from knobLower ...
        double knobUpper = 0;   // ... to knobUpper, step 500
        int knobValue = 0;
        QString stateText;
        std::optional<QString> minIndicator;
        std::optional<QString> maxIndicator;
    };

    struct Buttons {
        bool start = false;
        bool sample = false;
    };

    calib_state_t state() const { return calibState; }
    double knobLowerBound() const { return lowerBound; }
    double knobUpperBound() const { return upperBound; }
    int minSample() const { return potMinSample; }
    int maxSample() const { return potMaxSample; }

    // A status record with the knob reading P arrived.
    Display onStatus(int32_t reading);

    // Start or Sample was clicked; true when the calibration command is to be
    // sent. Start (re)arms a run from any state and sends nothing; Sample is
    // taken once per status record while a sample is awaited, later clicks
    // before the next record are ignored.
    bool onButton(bool isStart);

    // Which buttons the page enables: none without a controller.
    Buttons enabledButtons(bool connected) const;

    // The state text for a state value, "?" for one the procedure never has.
    static QString stateText(int state, bool readingInRange);

private:
    calib_state_t calibState = CALIB_IDLE;
    double lowerBound = 3000.0;
    double upperBound = 1000.0;
    int potMinSample = 0;
    int potMaxSample = 0;
    bool sampleTaken = true;  // the current record's reading was sampled already
};

#endif
