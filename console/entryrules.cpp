/*
 * Turns text typed on the protected parameter page into checked values. Each public rule hands off
 * to a shared integer or decimal check. That check first matches the trimmed text against a strict
 * pattern and only then converts it, so conversion and range test see only text the pattern has
 * vetted. A refused entry comes back as an empty optional.
 */
#include "console/entryrules.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// A decimal integer within [low, high]; anything else is refused.
std::optional<int64_t> parseInteger(const QString& text, int64_t low, int64_t high)
{
    // Only an optional sign followed by digits passes, so forms like "0x10", "1e3" or "1,000"
    // never reach toLongLong.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!integer.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok, 10);  // fails on 64-bit overflow
    // The range is tested on the 64-bit value before narrowing. For example, "300" given to a byte
    // rule fails the high bound of 255 and is refused, rather than wrapping to 44.
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<uint8_t> parseByte(const QString& text)
{
    const auto value = parseInteger(text, 0, 255);
    if (!value)
        return std::nullopt;
    return uint8_t(*value);
}

std::optional<int32_t> parsePositiveInt32(const QString& text)
{
    const auto value = parseInteger(text, 1, std::numeric_limits<int32_t>::max());
    if (!value)
        return std::nullopt;
    return int32_t(*value);
}

} // namespace

std::optional<uint8_t> parseSleepDelay(const QString& text)
{
    return parseByte(text);
}

std::optional<uint8_t> parseShutdownDelay(const QString& text)
{
    return parseByte(text);
}

std::optional<uint8_t> parseInitCurrentLimit(const QString& text)
{
    // Digits with at most one decimal separator; this also keeps out "nan",
    // "inf", exponents and hexadecimal forms that a number parser would take.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    // Turning the comma into a point lets "12,5" convert as 12.5; the pattern has already allowed
    // at most one separator.
    trimmed.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0.0 || value > 100.0)
        return std::nullopt;
    // Adding 0.5 before the truncating cast rounds to nearest: 12.4 becomes 12.9 and then 12. The
    // bound of 100 keeps the sum well inside uint8_t.
    return uint8_t(value + 0.5);
}

std::optional<int32_t> parseRunSpeed(const QString& text)
{
    return parsePositiveInt32(text);
}

std::optional<int32_t> parseRunAcceleration(const QString& text)
{
    return parsePositiveInt32(text);
}
