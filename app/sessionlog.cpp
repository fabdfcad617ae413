#include "app/sessionlog.h"

#include <QFileInfo>
#include <QtGlobal>

namespace {

const char header[] = "Date;Time;Filename;Line;Text\r\n";

// A rotated name can be taken (same millisecond twice, a file left there);
// this many alternatives are tried before the log keeps growing instead.
constexpr int maxClashSuffix = 1000;

// One record per line: a line break inside a text would split the table.
QString singleLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

SessionLog::SessionLog(const QString& fileName)
    : name(fileName), now([] { return QDateTime::currentDateTime(); })
{
    ensureOpen();
}

SessionLog::~SessionLog()
{
    file.close();
}

void SessionLog::setClock(std::function<QDateTime()> clock)
{
    now = std::move(clock);
}

void SessionLog::writeHeader()
{
    write(QByteArray(header));
}

void SessionLog::logEntry(const QString& text, int line, const QString& sourceFile)
{
    const QDateTime when = now();
    if (!ensureOpen())
        return;

    const QString record = when.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(';')
        + when.toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char(';') + sourceFile
        + QLatin1Char(';') + QString::number(line) + QLatin1Char(';') + singleLine(text)
        + QLatin1String("\r\n");
    write(record.toUtf8());

    if (file.size() > MaxFileSize)
        rotate(when);
}

QString SessionLog::rotatedName(const QString& fileName, const QDateTime& when, int clash)
{
    const QString base = QFileInfo(fileName).fileName();
    const QString dir = fileName.left(fileName.size() - base.size());
    const int dot = base.indexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? base : base.left(dot);

    QString rotated = dir + stem + QLatin1Char('_') + when.toString(QStringLiteral("yyMMdd"))
        + when.toString(QStringLiteral("HHmmsszzz"));
    if (clash > 0)
        rotated += QLatin1Char('-') + QString::number(clash);
    if (dot >= 0)
        rotated += base.mid(dot);
    return rotated;
}

bool SessionLog::ensureOpen()
{
    if (file.isOpen())
        return true;
    file.setFileName(name);
    const bool fresh = !file.exists() || file.size() == 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        warnOnce(QStringLiteral("cannot open %1: %2").arg(name, file.errorString()));
        return false;
    }
    if (fresh)
        writeHeader();
    return true;
}

void SessionLog::write(const QByteArray& bytes)
{
    if (!file.isOpen())
        return;
    if (file.write(bytes) != bytes.size() || !file.flush())
        warnOnce(QStringLiteral("cannot write %1: %2").arg(name, file.errorString()));
}

void SessionLog::rotate(const QDateTime& when)
{
    file.close();
    bool moved = false;
    for (int clash = 0; clash <= maxClashSuffix && !moved; ++clash) {
        const QString target = rotatedName(name, when, clash);
        if (QFileInfo::exists(target))
            continue;
        // QFile::rename never replaces an existing file.
        moved = QFile::rename(name, target);
        if (!moved && !QFileInfo::exists(target))
            break; // not a clash: the move itself is impossible
    }
    if (!moved)
        warnOnce(QStringLiteral("cannot rotate %1; it keeps growing").arg(name));
    ensureOpen();
}

void SessionLog::warnOnce(const QString& what)
{
    if (warned)
        return;
    warned = true;
    qWarning("Session log: %s", qUtf8Printable(what));
}
