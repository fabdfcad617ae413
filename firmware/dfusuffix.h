#ifndef DFUSUFFIX_H
#define DFUSUFFIX_H

// The 16-byte DFU suffix at the end of a firmware image, read by ourselves,
// and the stage that makes sure the image handed to the download tool
// carries one. The stage works on a private copy: the operator's file is
// never written.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

constexpr int DFU_SUFFIX_SIZE = 16;
constexpr uint16_t QUORVEL_DFU_VENDOR = 0x3f41;
constexpr uint16_t QUORVEL_DFU_PRODUCT = 0x6a2c;
// A suffix may name "any" with this value instead of a real identifier.
constexpr uint16_t DFU_ID_ANY = 0xffff;

struct DfuSuffix {
    uint16_t bcdDevice = 0;
    uint16_t idProduct = 0;
    uint16_t idVendor = 0;
    uint16_t bcdDFU = 0;
    uint8_t length = 0;
    uint32_t crc = 0;           // as stored in the trailer
    uint32_t computedCrc = 0;   // over everything but the stored CRC

    // True when the suffix would be accepted by a device with our identity.
    bool fitsQuorvel() const;
};

enum class DfuSuffixState {
    Absent,    // no "UFD" signature with length 16 at the end
    Valid,     // signature, length and CRC all right
    BadCrc,    // looks like a suffix but its CRC does not match
};

struct DfuSuffixReading {
    DfuSuffixState state = DfuSuffixState::Absent;
    DfuSuffix suffix;   // filled for Valid and BadCrc
};

// CRC-32 the way DFU defines it: the reflected 0xEDB88320 polynomial,
// initial value 0xFFFFFFFF and no final inversion.
uint32_t dfuCrc32(const QByteArray& data, int size);

DfuSuffixReading readDfuSuffix(const QByteArray& image);

// Prepares the image for the download tool. Blocking; runs "dfu-suffix -c"
// and, for an image without a suffix, "dfu-suffix -a" with our identity.
// The prepared copy lives as long as this object.
class DfuSuffixStage {
    Q_DECLARE_TR_FUNCTIONS(DfuSuffixStage)

public:
    explicit DfuSuffixStage(int toolLimitMs = 10000);

    // True when preparedPath() names an image with a valid suffix.
    bool prepare(const QString& imagePath);

    QString preparedPath() const { return m_preparedPath; }
    // Operator-facing reason of a failed stage (translated).
    QString errorText() const { return m_errorText; }
    // True when the suffix was added by the tool, false when handed on as it was.
    bool suffixAdded() const { return m_suffixAdded; }

private:
    bool fail(const QString& text);

    int m_toolLimitMs;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_preparedPath;
    QString m_errorText;
    bool m_suffixAdded = false;
};

#endif
