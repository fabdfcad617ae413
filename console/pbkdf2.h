#ifndef PBKDF2_H
#define PBKDF2_H

#include <QByteArray>

// PBKDF2 with HMAC-SHA256 (RFC 8018): `length` bytes derived from the password
// and salt in `iterations` rounds. Empty for a length or count below 1.
QByteArray pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);

#endif
