/*
 * Makes sure the image handed to the download tool carries a valid DFU suffix with this unit's
 * identity, working only on a copy in a temporary folder. readDfuSuffix parses the last 16 bytes
 * itself and checks their CRC with dfuCrc32. prepare uses that reading to refuse a damaged suffix
 * or a foreign one. It then runs dfu-suffix to check the copy and, when no suffix was found, to
 * add one, and reads the result back. Every failure goes through fail, so preparedPath is set only
 * after a full success.
 */
#include "firmware/dfusuffix.h"

#include "firmware/toolrun.h"
#include "link/msgtypes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Firmware for the controller is a few hundred kilobytes; anything this big
// is the wrong file, and reading it whole would only eat memory.
constexpr qint64 kMaxImageSize = 64 * 1024 * 1024;

// Four lower-case hex digits with zero padding, e.g. 0xab gives "00ab".
QString hex4(uint16_t v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')); }

bool readWholeFile(const QString& path, QByteArray& bytes, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    // The size is checked before readAll, so an oversized file is refused without being loaded.
    // Every false return sets error.
    if (file.size() > kMaxImageSize) {
        error = QStringLiteral("larger than %1 bytes").arg(kMaxImageSize);
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace

bool DfuSuffix::fitsQuorvel() const
{
    // Vendor and product are judged separately: each must be ours or the wildcard. Our vendor with
    // a wildcard product fits; a wildcard vendor with another product does not.
    return (idVendor == QUORVEL_DFU_VENDOR || idVendor == DFU_ID_ANY) &&
           (idProduct == QUORVEL_DFU_PRODUCT || idProduct == DFU_ID_ANY);
}

uint32_t dfuCrc32(const QByteArray& data, int size)
{
    uint32_t crc = 0xffffffffu;
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    // Bitwise reflected CRC over the first `size` bytes, where size must not exceed data.size().
    // The term 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is applied only when a one is shifted out.
    for (int i = 0; i < size; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc;
}

DfuSuffixReading readDfuSuffix(const QByteArray& image)
{
    DfuSuffixReading reading;
    if (image.size() < DFU_SUFFIX_SIZE)
        return reading;
    // s points at the last 16 bytes: four 16-bit fields at 0, 2, 4 and 6, the signature at 8..10,
    // the length at 11 and the CRC at 12..15. An image shorter than 16 bytes stays Absent.
    const auto* s = reinterpret_cast<const uint8_t*>(image.constData()) + image.size() - DFU_SUFFIX_SIZE;
    // On file the fields run backwards: the signature reads "UFD".
    if (s[8] != 'U' || s[9] != 'F' || s[10] != 'D' || s[11] != DFU_SUFFIX_SIZE)
        return reading;
    DfuSuffix& x = reading.suffix;
    x.bcdDevice = readLe16(s);
    x.idProduct = readLe16(s + 2);
    x.idVendor = readLe16(s + 4);
    x.bcdDFU = readLe16(s + 6);
    x.length = s[11];
    x.crc = readLe32(s + 12);
    // The CRC covers the whole image, suffix included, except the four bytes that store it.
    x.computedCrc = dfuCrc32(image, image.size() - 4);
    reading.state = x.crc == x.computedCrc ? DfuSuffixState::Valid : DfuSuffixState::BadCrc;
    return reading;
}

DfuSuffixStage::DfuSuffixStage(int toolLimitMs) : m_toolLimitMs(toolLimitMs) {}

bool DfuSuffixStage::fail(const QString& text)
{
    qWarning().noquote() << "DFU suffix stage failed:" << text;
    // Resetting the directory deletes the working copy. Returning false lets callers write return
    // fail(...).
    m_errorText = text;
    m_preparedPath.clear();
    m_dir.reset();
    return false;
}

bool DfuSuffixStage::prepare(const QString& imagePath)
{
    // Everything is reset first, so a failed call after a successful one leaves no earlier
    // prepared path.
    m_errorText.clear();
    m_preparedPath.clear();
    m_suffixAdded = false;
    m_dir.reset();

    if (imagePath.isEmpty())
        return fail(tr("No firmware image was chosen."));
    const QString shownName = QFileInfo(imagePath).fileName();

    QByteArray original;
    QString readError;
    // For a folder readError stays empty, and the message then says "a folder".
    if (QFileInfo(imagePath).isDir() || !readWholeFile(imagePath, original, readError))
        return fail(tr("The firmware image \"%1\" cannot be read (%2).")
                        .arg(shownName, readError.isEmpty() ? QStringLiteral("a folder") : readError));
    if (original.isEmpty())
        return fail(tr("The firmware image \"%1\" is empty.").arg(shownName));

    const DfuSuffixReading before = readDfuSuffix(original);
    if (before.state == DfuSuffixState::BadCrc)
        return fail(tr("The DFU suffix of \"%1\" is damaged: its CRC does not match the image.").arg(shownName));
    if (before.state == DfuSuffixState::Valid && !before.suffix.fitsQuorvel())
        return fail(tr("The firmware image \"%1\" is made for another device (%2:%3).")
                        .arg(shownName, hex4(before.suffix.idVendor), hex4(before.suffix.idProduct)));

    // The tools only ever see a private copy; the operator's file stays as it is.
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorvel-fw-XXXXXX"));
    if (!m_dir->isValid())
        return fail(tr("No working copy of the firmware image could be made (%1).").arg(m_dir->errorString()));
    const QString copyPath = m_dir->filePath(shownName);
    {
        QFile copy(copyPath);
        // The copy is written and closed at the end of this block, before any tool opens it. A
        // short write counts as failure.
        if (!copy.open(QIODevice::WriteOnly) || copy.write(original) != original.size() || !copy.flush())
            return fail(tr("No working copy of the firmware image could be made (%1).").arg(copy.errorString()));
    }

    const QString program = dfuSuffixProgram();
    const QStringList checkArgs{QStringLiteral("-c"), copyPath};
    qDebug() << "pProcess->start --> ADD DFU SUFFIX";
    qDebug() << checkArgs;
    const ToolRun check = runTool(program, checkArgs, m_toolLimitMs);
    // The check must run to a normal end. Its exit code is judged below, in different ways for
    // images with and without a suffix.
    if (!check.started || check.timedOut || !check.exitedNormally)
        return fail(tr("The DFU suffix check failed (%1).").arg(check.describe(program)));

    if (before.state == DfuSuffixState::Valid) {
        if (check.exitCode != 0)
            return fail(tr("The DFU suffix check failed (%1).").arg(check.describe(program)));
        // A valid suffix of ours is handed on unchanged, once the tool has agreed.
        m_preparedPath = copyPath;
        return true;
    }
    // Releases differ in the exit status of a check on an image without a
    // suffix (some report success); our reading of the trailer decides.
    if (check.exitCode == 0)
        qDebug() << "dfu-suffix -c exited 0; no suffix found in the trailer";

    qDebug() << "No valid DFU suffix found --> ADD DFU SUFFIX";
    const QStringList addArgs{QStringLiteral("-v"), hex4(QUORVEL_DFU_VENDOR), QStringLiteral("-p"),
                              hex4(QUORVEL_DFU_PRODUCT), QStringLiteral("-a"), copyPath};
    qDebug() << addArgs;
    const ToolRun add = runTool(program, addArgs, m_toolLimitMs);
    if (!add.succeeded())
        return fail(tr("The DFU suffix could not be added (%1).").arg(add.describe(program)));

    // Trust the result only after reading it back: the old image, then our suffix.
    QByteArray added;
    if (!readWholeFile(copyPath, added, readError))
        return fail(tr("The firmware image with its new DFU suffix cannot be read (%1).").arg(readError));
    const DfuSuffixReading after = readDfuSuffix(added);
    // The result must be the original bytes followed by exactly 16 new ones that form a valid
    // suffix with our identifiers. A wildcard identity or any other change is refused.
    if (added.size() != original.size() + DFU_SUFFIX_SIZE || !added.startsWith(original) ||
        after.state != DfuSuffixState::Valid || after.suffix.idVendor != QUORVEL_DFU_VENDOR ||
        after.suffix.idProduct != QUORVEL_DFU_PRODUCT)
        return fail(tr("%1 did not add a valid DFU suffix to \"%2\".").arg(program, shownName));

    m_suffixAdded = true;
    m_preparedPath = copyPath;
    return true;
}
