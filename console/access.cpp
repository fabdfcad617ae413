/*
 * Checks the two supervisor passwords by deriving a PBKDF2-HMAC-SHA256 key from the entry's UTF-8
 * bytes with the word's stored salt and 100000 iterations, then comparing its 32 bytes to the
 * stored digest. The two public checks differ only in the record they use.
 */
#include "console/access.h"
#include "console/pbkdf2.h"

#include <QByteArray>

#include <cstdint>

namespace {

// PBKDF2-HMAC-SHA256; scripts/password-digest.sh makes a new salt and digest
// with the same parameters when a word is to be changed.
constexpr int ITERATIONS = 100000;
constexpr int DIGEST_BYTES = 32;

// One record per word: the salt fed to the derivation and the result it must give.
struct StoredPassword {
    uint8_t salt[16];
    uint8_t digest[DIGEST_BYTES];
};

const StoredPassword protectedPassword = {
    {0x09, 0xa6, 0xf5, 0xca, 0x91, 0xfb, 0xd7, 0x08, 0x31, 0x18, 0x67, 0xd4, 0xea, 0x94, 0xbb, 0xae},
    {0xe1, 0x65, 0xc9, 0x06, 0xa4, 0x11, 0x61, 0xf8, 0x0b, 0x84, 0xf3, 0xb6, 0x24, 0x49, 0x12, 0x31,
     0xc2, 0xd2, 0x6b, 0x9c, 0x1b, 0x65, 0xd2, 0x7e, 0x5b, 0x83, 0x15, 0xe6, 0xea, 0x1e, 0x4b, 0x3d},
};

const StoredPassword softwarePassword = {
    {0x58, 0x17, 0xe4, 0x38, 0x0e, 0xb4, 0x5f, 0x15, 0x48, 0x2d, 0x99, 0x91, 0x2e, 0x95, 0x0f, 0x4b},
    {0x0c, 0xdf, 0x2d, 0xb4, 0xbf, 0x45, 0x8e, 0x5b, 0xa1, 0xaf, 0x36, 0x44, 0x93, 0x64, 0x97, 0x04,
     0xc8, 0xf9, 0x53, 0x37, 0x05, 0x79, 0xa0, 0xc4, 0x2f, 0x14, 0x97, 0xfd, 0xc0, 0x7b, 0x96, 0xfa},
};

// Every byte is compared, so the time taken tells nothing about where a
// mismatch lies.
bool sameDigest(const QByteArray& derived, const uint8_t* stored)
{
    // A derivation of another length never matches, which also keeps the loop inside both buffers.
    if (derived.size() != DIGEST_BYTES)
        return false;
    uint8_t difference = 0;
    for (int i = 0; i < DIGEST_BYTES; ++i)
        difference |= uint8_t(uint8_t(derived[i]) ^ stored[i]);
    return difference == 0;
}

bool matches(const QString& entry, const StoredPassword& stored)
{
    // The salt goes in as raw bytes, sizeof giving its full 16.
    const QByteArray salt(reinterpret_cast<const char*>(stored.salt), int(sizeof stored.salt));
    const QByteArray derived = pbkdf2HmacSha256(entry.toUtf8(), salt, ITERATIONS, DIGEST_BYTES);
    return sameDigest(derived, stored.digest);
}

} // namespace

bool checkProtectedPassword(const QString& entry)
{
    return matches(entry, protectedPassword);
}

bool checkSoftwarePassword(const QString& entry)
{
    return matches(entry, softwarePassword);
}
