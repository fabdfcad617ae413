#ifndef CLI_OUTPUT_H
#define CLI_OUTPUT_H

// Where a command's words go: results to standard output (lines of text, or
// one JSON document at the end with --json), messages for a person to
// standard error (none with --quiet, except the reason a command failed).

#include <QJsonObject>
#include <QString>

class CliOutput
{
public:
    CliOutput(bool json, bool quiet) : jsonMode(json), quietMode(quiet) {}

    bool json() const { return jsonMode; }
    bool quiet() const { return quietMode; }

    // A result line in text mode; ignored with --json.
    void line(const QString& text);
    // A message for a person, unless --quiet.
    void note(const QString& text);
    // Why the command failed: always shown on standard error, and kept for the JSON document.
    void fail(const QString& text);

    // The JSON document's members (the command's result).
    QJsonObject& result() { return document; }
    // Prints the JSON document (with --json), with "error" when the command failed.
    void finish(int status);

    QString failure() const { return failureText; }

private:
    bool jsonMode;
    bool quietMode;
    QJsonObject document;
    QString failureText;
};

#endif
