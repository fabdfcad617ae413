#ifndef ENTRYRULES_H
#define ENTRYRULES_H

// Entry rules of the protected parameter page: each turns the text of one
// line edit into the value to store, or refuses it (an empty optional), in
// which case the page shows the controller's value again.
//
// All rules tolerate surrounding blanks and a leading '+' sign; integers are
// plain decimal digits (no fraction, exponent or group separator) and are
// refused, never wrapped, beyond the 32-bit range.

#include <QString>

#include <cstdint>
#include <optional>

// Sleep delay in seconds, 0..255.
std::optional<uint8_t> parseSleepDelay(const QString& text);
// Shutdown delay in minutes, 0..255.
std::optional<uint8_t> parseShutdownDelay(const QString& text);
// Initial current limit in percent: a decimal number 0..100, rounded to the
// nearest whole number with halves going up (49.5 -> 50). A decimal comma
// reads like a decimal point; "nan", "inf" and other non-finite numbers are
// refused like any text.
std::optional<uint8_t> parseInitCurrentLimit(const QString& text);
// Maximum run speed in rpm, 1..2147483647.
std::optional<int32_t> parseRunSpeed(const QString& text);
// Run acceleration in rpm/s, 1..2147483647.
std::optional<int32_t> parseRunAcceleration(const QString& text);

#endif
