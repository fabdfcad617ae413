#ifndef PARAMETERTABLE_H
#define PARAMETERTABLE_H

// The unit's parameters as a technician and a file name them: identifier,
// key, name, place in param_t, unit, whether it can be written, and how its
// value is named. Snapshot files, restores and the command line read this
// table; byte and width come from link/paramlayout.h, names from the catalogues.

#include "link/paramlayout.h"

#include <QList>
#include <QString>

// How a raw value becomes words.
enum class ValueNaming {
    Number,        // the number and its unit
    Motor,         // motorText()
    Encoder,       // encoderText()
    ExternalLens,  // externalLensTexts()
    Axes,          // bits: focus 1, iris 2, zoom 4
    OnOff,         // 1 on, anything else off
};

struct ParameterInfo {
    int identifier;
    const char* key;   // stable, for files and the command line
    const char* name;  // display name
    int byte;          // offset in param_t
    int width;         // 1 or 4
    const char* unit;  // empty when the value has none
    bool writable;
    ValueNaming naming;

    uint32_t maxValue() const { return width == 4 ? 0xFFFFFFFFu : 0xFFu; }
};

// Every parameter, in the order the unit numbers them.
const QList<ParameterInfo>& parameterTable();

const ParameterInfo* parameterByIdentifier(int identifier);  // nullptr when unknown
const ParameterInfo* parameterByKey(const QString& key);     // nullptr when unknown

// The parameter image a reply carried: bytes beyond the frame's length read
// as zero, so a short reply never shows values left over from an earlier one.
param_t parameterImageOf(const MsgU_t& msg);

// The raw value; 32-bit values unsigned, as the unit stores them.
uint32_t parameterValue(const param_t& params, const ParameterInfo& info);
// The value must fit the width (maxValue()); a wider one is cut to its low bytes.
void setParameterValue(param_t& params, const ParameterInfo& info, uint32_t value);

// The words for a value ("Faulhaber 2342", "focus, zoom", "on"); empty for a
// plain number and for a code the catalogue does not know.
QString parameterValueName(const ParameterInfo& info, uint32_t value);

// One line for a person: "12 sec", "0 (Faulhaber 2342)", "9 (unknown code)".
QString parameterValueText(const ParameterInfo& info, uint32_t value);

#endif
