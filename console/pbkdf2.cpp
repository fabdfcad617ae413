/*
 * Derives key bytes from a password and salt with PBKDF2 over HMAC-SHA256. HmacSha256 pads the key
 * once and reuses its two hash objects for every message. For each 32-byte output block, the
 * derive loop runs the HMAC `iterations` times and XORs every result into that block.
 */
#include "console/pbkdf2.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {

constexpr int kBlockSize = 64;  // SHA-256 input block
constexpr int kDigestSize = 32;

// HMAC-SHA256 with the key's pads computed once, as PBKDF2 runs it many times
// with the same key.
class HmacSha256
{
public:
    explicit HmacSha256(QByteArray key)
    {
        // A key longer than the 64-byte block is hashed down to 32 bytes first, and then every key
        // is zero-padded to 64.
        if (key.size() > kBlockSize)
            key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        key.append(QByteArray(kBlockSize - key.size(), '\0'));
        innerPad = key;
        outerPad = key;
        for (int i = 0; i < kBlockSize; ++i) {
            innerPad[i] = char(innerPad[i] ^ 0x36);
            outerPad[i] = char(outerPad[i] ^ 0x5c);
        }
    }

    QByteArray operator()(const QByteArray& message)
    {
        // Both hashes are reset before each message, so one object serves every round.
        inner.reset();
        inner.addData(innerPad);
        inner.addData(message);
        outer.reset();
        outer.addData(outerPad);
        outer.addData(inner.result());
        return outer.result();
    }

private:
    QByteArray innerPad;
    QByteArray outerPad;
    QCryptographicHash inner{QCryptographicHash::Sha256};
    QCryptographicHash outer{QCryptographicHash::Sha256};
};

} // namespace

QByteArray pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    if (iterations < 1 || length < 1)
        return QByteArray();
    HmacSha256 hmac(password);
    QByteArray derived;
    derived.reserve(length);
    for (quint32 block = 1; derived.size() < length; ++block) {
        QByteArray first = salt;
        // The block index is appended big-endian and starts at 1.
        first.append(char(block >> 24)).append(char(block >> 16)).append(char(block >> 8)).append(char(block));
        QByteArray u = hmac(first);
        QByteArray t = u;
        for (int round = 1; round < iterations; ++round) {
            u = hmac(u);
            for (int i = 0; i < kDigestSize; ++i)
                t[i] = char(t[i] ^ u[i]);
        }
        // The last block is cut to what is still needed; a length of 40 takes 32 bytes and then 8.
        derived.append(t.left(std::min(kDigestSize, length - derived.size())));
    }
    return derived;
}
