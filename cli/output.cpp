/*
 * Routes a command's text to standard output or standard error according to the json and quiet
 * modes. In JSON mode it holds the result until finish prints it once.
 */
#include "cli/output.h"

#include <QJsonDocument>

#include <cstdio>

namespace {

void put(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

void CliOutput::line(const QString& text)
{
    if (!jsonMode)
        put(stdout, text);
}

void CliOutput::note(const QString& text)
{
    if (!quietMode)
        put(stderr, text);
}

void CliOutput::fail(const QString& text)
{
    // Only the first reason is kept for the JSON "error"; later reasons still reach standard
    // error.
    if (failureText.isEmpty())
        failureText = text;
    put(stderr, text);
}

void CliOutput::finish(int status)
{
    if (!jsonMode)
        return;
    QJsonObject doc = document;
    // A successful run prints only the command's members; a failure adds "error" and
    // "exit-status".
    if (status != 0) {
        doc.insert(QStringLiteral("error"), failureText);
        doc.insert(QStringLiteral("exit-status"), status);
    }
    const QByteArray bytes = QJsonDocument(doc).toJson(QJsonDocument::Indented);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
