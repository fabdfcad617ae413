/*
 * Pure helpers for a service report: removing one group from INI text, naming the archive after
 * local time, and picking session logs and dfu-util output by file name.
 */
#include "cli/reportcontents.h"

#include <QRegularExpression>

QByteArray withoutIniGroup(const QByteArray& ini, const QString& group)
{
    QByteArray out;
    bool skipping = false;
    int start = 0;
    // Walks the text line by line, keeping each newline; every header turns skipping on for the
    // matching group and off for any other, so removing "S" from "[A] x=1 [s] p=2 [B]" keeps "[A]
    // x=1 [B]".
    while (start < ini.size()) {
        int end = ini.indexOf('\n', start);
        end = end < 0 ? ini.size() : end + 1;
        const QByteArray line = ini.mid(start, end - start);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            const QString name = QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2)).trimmed();
            skipping = name.compare(group, Qt::CaseInsensitive) == 0;
        }
        if (!skipping)
            out += line;
        start = end;
    }
    return out;
}

QString reportFileName(const QDateTime& when)
{
    return QStringLiteral("quorvel-report-%1.tar.gz").arg(when.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QStringList sessionLogNames(const QStringList& names)
{
    static const QRegularExpression rotated(QStringLiteral("^logg_\\d+(-\\d+)?\\.txt$"));
    QStringList logs;
    for (const QString& name : names) {
        if (name == QLatin1String("logg.txt") || rotated.match(name).hasMatch())
            logs << name;
    }
    logs.sort();
    return logs;
}

QStringList dfuOutputNames()
{
    return {QStringLiteral("stdout_download.txt"), QStringLiteral("stderr_download.txt")};
}
