/*
 * Splits the program's arguments into common options, the command name and the command's own
 * arguments, and gives commands helpers that take their options out of that list. The parser keeps
 * "--" in args, so takeSwitch, takeValue and firstUnknownOption can each stop at it. A command
 * calls the take helpers first and firstUnknownOption last, to catch whatever is left.
 */
#include "cli/options.h"

#include <QCoreApplication>

namespace {

struct CliCommandLine {
    Q_DECLARE_TR_FUNCTIONS(CliCommandLine)
};

} // namespace

CliOptions parseCliArguments(const QStringList& arguments)
{
    CliOptions o;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
            // The marker is kept so that commands can see where their options end.
            o.args << a;
            continue;
        }
        if (!optionsEnded && (a == QLatin1String("--port") || a.startsWith(QLatin1String("--port=")))) {
            if (a.startsWith(QLatin1String("--port="))) {
                // "--port=" gives an empty path, which is refused just below like a missing one.
                o.port = a.mid(7);
            } else if (i + 1 < arguments.size()) {
                o.port = arguments.at(++i);
            } else {
                o.error = CliCommandLine::tr("--port needs a path.");
                return o;
            }
            if (o.port.isEmpty()) {
                o.error = CliCommandLine::tr("--port needs a path.");
                return o;
            }
            continue;
        }
        if (!optionsEnded) {
            if (a == QLatin1String("--offline")) { o.offline = true; continue; }
            if (a == QLatin1String("--json")) { o.json = true; continue; }
            if (a == QLatin1String("--quiet") || a == QLatin1String("-q")) { o.quiet = true; continue; }
            if (a == QLatin1String("--help") || a == QLatin1String("-h")) { o.help = true; continue; }
            if (a == QLatin1String("--version")) { o.version = true; continue; }
            if (a == QLatin1String("--debug")) { o.debug = true; continue; }
            if (a == QLatin1String("--state-dir")) { o.stateDir = true; continue; }
        }
        // The first word that does not start with "-" is the command, even after "--". For
        // example, "status --port /dev/ttyS0 --watch" gives port "/dev/ttyS0", command "status"
        // and args ["--watch"].
        if (o.command.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
            o.command = a;
            continue;
        }
        // Before the command, an unknown option is an error; after it, the option goes to the
        // command unchecked.
        if (o.command.isEmpty() && !optionsEnded) {
            o.error = CliCommandLine::tr("Unknown option %1.").arg(a);
            return o;
        }
        o.args << a;
    }
    // The port conflict is reported first, and a missing command is an error only when neither
    // --help nor --version was given.
    if (!o.port.isEmpty() && o.offline)
        o.error = CliCommandLine::tr("--port and --offline exclude each other.");
    else if (o.command.isEmpty() && !o.help && !o.version)
        o.error = CliCommandLine::tr("No command given.");
    return o;
}

bool takeSwitch(QStringList& args, const QString& name)
{
    const int end = args.indexOf(QStringLiteral("--"));
    const int at = args.indexOf(name);
    // A switch that appears after "--" is an ordinary argument, not the switch.
    if (at < 0 || (end >= 0 && at > end))
        return false;
    args.removeAt(at);
    return true;
}

bool takeValue(QStringList& args, const QString& name, QString* value, QString* error)
{
    const int end = args.indexOf(QStringLiteral("--"));
    const QString prefix = name + QLatin1Char('=');
    for (int i = 0; i < args.size() && (end < 0 || i < end); ++i) {
        if (args.at(i).startsWith(prefix)) {
            *value = args.at(i).mid(prefix.size());
            args.removeAt(i);
            // "--seconds=" is still removed from args, but the call returns false and sets the
            // error.
            if (value->isEmpty() && error)
                *error = CliCommandLine::tr("%1 needs a value.").arg(name);
            return !value->isEmpty();
        }
        if (args.at(i) == name) {
            // A name at the end, or right before "--", has no value; only the name is removed and
            // false is returned.
            if (i + 1 >= args.size() || args.at(i + 1) == QLatin1String("--")) {
                if (error)
                    *error = CliCommandLine::tr("%1 needs a value.").arg(name);
                args.removeAt(i);
                return false;
            }
            *value = args.at(i + 1);
            args.removeAt(i + 1);
            args.removeAt(i);
            return true;
        }
    }
    return false;
}

QString firstUnknownOption(const QStringList& args)
{
    for (const QString& a : args) {
        if (a == QLatin1String("--"))
            return QString();
        // Only double-dash words count, so a single-dash word such as "-x" is never reported.
        if (a.startsWith(QLatin1String("--")) && a.size() > 2)
            return a;
    }
    return QString();
}
