/*
 * Turns operator text into raw parameter values and plans which parameters a change writes.
 * parseParameterValue applies one parameter's rules. parseAssignments runs it over NAME=VALUE
 * entries and sorts them into accepted, unknown and refused. plannedWrites applies the accepted
 * values to a copy of the current parameters and lists the writable identifiers that changed, in
 * the order they are to be written.
 */
#include "cli/parameterentry.h"

#include "console/entryrules.h"

#include <QCoreApplication>

namespace {

struct ParameterEntry {
    // Exists only to give tr() the "ParameterEntry" translation context.
    Q_DECLARE_TR_FUNCTIONS(ParameterEntry)
};

// The protected page's rule for an identifier, as a raw value.
std::optional<uint32_t> protectedRule(int identifier, const QString& text)
{
    // Each console parser returns its own optional type; widen keeps an empty result empty and
    // casts a present value to uint32_t.
    auto widen = [](const auto& v) { return v ? std::optional<uint32_t>(uint32_t(*v)) : std::nullopt; };
    switch (identifier) {
    case 46: return widen(parseSleepDelay(text));
    case 47: return widen(parseShutdownDelay(text));
    case 48: return widen(parseInitCurrentLimit(text));
    case 49: return widen(parseRunSpeed(text));
    case 50: return widen(parseRunAcceleration(text));
    default: return std::nullopt;
    }
}

// Catalogue texts compared without case and blanks: "faulhaber2342", "focus,zoom".
QString folded(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (!c.isSpace())
            out += c.toLower();
    }
    return out;
}

std::optional<uint32_t> plainCode(const QString& text, uint32_t maximum)
{
    bool ok = false;
    // Parses decimal only, after trimming: " 2 " gives 2, while "-1" and "0x3" fail, as does any
    // value above maximum.
    const uint value = text.trimmed().toUInt(&ok, 10);
    if (!ok || value > maximum)
        return std::nullopt;
    return uint32_t(value);
}

} // namespace

bool isProtectedParameter(int identifier)
{
    return identifier >= 46 && identifier <= 50;
}

std::optional<uint32_t> parseParameterValue(const ParameterInfo& info, const QString& text, QString* reason)
{
    auto refuse = [&](const QString& why) -> std::optional<uint32_t> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    // The checks run in order: read-only first, then identifiers 46 to 50 by their protected-page
    // rules, then a plain 0-or-1 number, then a code given by number or by name.
    if (!info.writable)
        return refuse(ParameterEntry::tr("%1 is read only.").arg(QLatin1String(info.key)));
    if (isProtectedParameter(info.identifier)) {
        if (const std::optional<uint32_t> value = protectedRule(info.identifier, text))
            return value;
        return refuse(ParameterEntry::tr("%1: \"%2\" is not accepted.").arg(QLatin1String(info.key), text));
    }
    if (info.naming == ValueNaming::Number) {
        // The default direction: one of two radio buttons.
        if (const std::optional<uint32_t> value = plainCode(text, 1))
            return value;
        return refuse(ParameterEntry::tr("%1 takes 0 or 1, not \"%2\".").arg(QLatin1String(info.key), text));
    }
    // A code by number or by its catalogue text; only codes the catalogue names.
    const QString wanted = folded(text);
    // Axis bits and a switch name every byte value; only their own codes count.
    const uint32_t maximum = info.naming == ValueNaming::Axes    ? 7
                             : info.naming == ValueNaming::OnOff ? 1
                                                                 : std::min<uint32_t>(info.maxValue(), 255);
    // For an on/off parameter, "1" is tried as code 1 and accepted only if the catalogue names it.
    // A text that fails as a number is compared with the folded names of codes 0 and 1.
    if (const std::optional<uint32_t> code = plainCode(text, maximum)) {
        if (!parameterValueName(info, *code).isEmpty())
            return code;
    }
    QStringList known;
    for (uint32_t code = 0; code <= maximum; ++code) {
        const QString name = parameterValueName(info, code);
        if (name.isEmpty())
            continue;
        if (folded(name) == wanted)
            return code;
        // Up to 12 distinct names are collected for the refusal message, so a long catalogue does
        // not flood it.
        if (known.size() < 12 && !known.contains(name))
            known << name;
    }
    return refuse(ParameterEntry::tr("%1: \"%2\" is no known value (%3).")
                      .arg(QLatin1String(info.key), text, known.join(QStringLiteral("; "))));
}

AssignmentParse parseAssignments(const QStringList& entries)
{
    AssignmentParse result;
    bool typeGiven = false;
    for (const QString& entry : entries) {
        const int eq = entry.indexOf(QLatin1Char('='));
        // An entry with no "=", or one that starts with "=", gives an empty name.
        const QString name = eq > 0 ? entry.left(eq).trimmed() : QString();
        bool isNumber = false;
        const int identifier = name.toInt(&isNumber);
        // A name that reads as an integer is looked up by identifier and any other name by key, so
        // both spellings reach the same parameter.
        const ParameterInfo* info = isNumber ? parameterByIdentifier(identifier) : parameterByKey(name);
        if (!info) {
            result.unknown << entry;
            continue;
        }
        QString reason;
        const std::optional<uint32_t> value = parseParameterValue(*info, entry.mid(eq + 1), &reason);
        if (!value) {
            result.refused << reason;
            continue;
        }
        typeGiven = typeGiven || info->identifier == 51;
        result.assignments.append({info, *value});
    }
    if (!typeGiven) {
        // The loop iterates over a copy because it appends to result.assignments. When 55 was set
        // and 51 was not, 51 gets the same raw value.
        for (const ParameterAssignment& a : QList<ParameterAssignment>(result.assignments)) {
            if (a.info->identifier == 55)
                result.assignments.append({parameterByIdentifier(51), a.value});
        }
    }
    return result;
}

QList<int> plannedWrites(const QList<ParameterAssignment>& assignments, const param_t& current, param_t* target)
{
    *target = current;
    // A later assignment to the same parameter overwrites an earlier one in the target.
    for (const ParameterAssignment& a : assignments)
        setParameterValue(*target, *a.info, a.value);
    QList<int> ids;
    for (const ParameterInfo& info : parameterTable()) {
        // Only writable parameters whose value differs are listed, in table order, so assigning
        // the current value writes nothing.
        if (info.writable && parameterValue(*target, info) != parameterValue(current, info))
            ids << info.identifier;
    }
    // The window writes the manufacturer before the type it carries.
    const int type = ids.indexOf(51);
    const int manufacturer = ids.indexOf(55);
    // For example, ids [51, 53, 55] become [55, 51, 53]; when 55 already comes before 51, nothing
    // moves.
    if (type >= 0 && manufacturer > type)
        ids.move(manufacturer, type);
    return ids;
}
