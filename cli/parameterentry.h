#ifndef CLI_PARAMETERENTRY_H
#define CLI_PARAMETERENTRY_H

// "NAME=VALUE" entries of `params set` turned into values, by the same rules
// as the window: the protected page's entry rules for the five numbers, and
// a code by number or by its catalogue text for the rest. Pure.

#include "console/parametertable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct ParameterAssignment {
    const ParameterInfo* info = nullptr;
    uint32_t value = 0;
};

struct AssignmentParse {
    QList<ParameterAssignment> assignments;  // in the order given
    QStringList unknown;                     // entries that name no parameter or are no pair
    QStringList refused;                     // one sentence per refused value
    bool ok() const { return unknown.isEmpty() && refused.isEmpty(); }
};

// Whether the protected page guards the parameter (it has an entry rule there).
bool isProtectedParameter(int identifier);

// The value for one parameter's text; empty with `reason` set when refused.
std::optional<uint32_t> parseParameterValue(const ParameterInfo& info, const QString& text, QString* reason);

// Reads every entry; NAME is the key ("sleep-delay") or the identifier ("46").
// A motor manufacturer given without a motor type sets the type too, as the
// window's apply does.
AssignmentParse parseAssignments(const QStringList& entries);

// The identifiers to write for the assignments over the unit's image `current`
// (only values that differ, in table order), and the image to send.
QList<int> plannedWrites(const QList<ParameterAssignment>& assignments, const param_t& current, param_t* target);

#endif
