/*
 * Keeps the fixed list of commands, the lookup main uses to pick one by its first word, and the
 * --help text built from that same list. The table is a function-local static built on the first
 * call, so the pointers findCommand returns stay valid for the rest of the run. helpText walks the
 * entries in table order, so the help lists the commands in that order.
 */
#include "cli/commandtable.h"

#include "cli/commands/commands.h"

#include <QCoreApplication>

const QList<CliCommand>& commandTable()
{
    // Each summary is only marked with QT_TRANSLATE_NOOP, so it stays a plain const char*.
    // helpText translates it when printing, under the same "CliCommand" context, and the two
    // contexts must match for a translation to be found.
    static const QList<CliCommand> table = {
        {"ports", "", QT_TRANSLATE_NOOP("CliCommand", "list the serial ports and which of them is a controller"), runPorts},
        {"info", "", QT_TRANSLATE_NOOP("CliCommand", "firmware version, hardware revision and RS232 identifier"), runInfo},
        {"status", "[--watch] [--seconds N] [--csv FILE] [--plot FILE.png]",
         QT_TRANSLATE_NOOP("CliCommand", "one status record, or a stream of them"), runStatus},
        {"params", "show | set NAME=VALUE... | save FILE | restore FILE [--dry-run] | diff FILE",
         QT_TRANSLATE_NOOP("CliCommand", "show, set, save, restore or compare the parameters"), runParams},
        {"calibrate-knob", "", QT_TRANSLATE_NOOP("CliCommand", "calibrate the hand unit's knob, step by step"),
         runCalibrateKnob},
        {"firmware", "IMAGE [--yes]", QT_TRANSLATE_NOOP("CliCommand", "update the unit's firmware"), runFirmware},
        {"report", "[FILE]", QT_TRANSLATE_NOOP("CliCommand", "write a service report archive (tar.gz)"), runReport},
    };
    return table;
}

const CliCommand* findCommand(const QString& name)
{
    // This is a linear, case-sensitive exact match against each name. "Status" finds nothing, and
    // main then reports an unknown command.
    for (const CliCommand& c : commandTable()) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

QString helpText()
{
    QString text = QCoreApplication::translate(
        "CliHelp",
        "Usage: quorvel-cli [--port PATH | --offline] [--json] [--quiet] COMMAND [ARGUMENTS]\n"
        "\n"
        "The command-line companion of quorvel-gui: reads, sets and records a\n"
        "lens-motor controller on its serial port.\n"
        "\n"
        "Options:\n"
        "  --port PATH   the controller's serial port (default: the port stored\n"
        "                in the window's settings)\n"
        "  --offline     talk to the built-in simulated controller\n"
        "  --json        one JSON document on standard output instead of text\n"
        "  --quiet       no messages on standard error except the reason of a failure\n"
        "  --help        this text\n"
        "  --version     the program's version\n"
        "  --state-dir   work in the window's state folder (its logs are there\n"
        "                when it is started from the desktop menu)\n"
        "  --debug       write the diagnostic log debuglog.txt\n"
        "\n"
        "Commands:\n");
    for (const CliCommand& c : commandTable()) {
        // trimmed() drops the blank that an empty synopsis leaves, so "ports" with "" gives
        // "ports" and not "ports ".
        QString head = QStringLiteral("%1 %2").arg(QLatin1String(c.name), QLatin1String(c.synopsis)).trimmed();
        text += QStringLiteral("  ") + head + QLatin1Char('\n');
        text += QStringLiteral("      ") + QCoreApplication::translate("CliCommand", c.summary) + QLatin1Char('\n');
    }
    // The exit-status sentences restate the numbers in ExitStatus, so a change to either needs the
    // same change in the other.
    text += QCoreApplication::translate(
        "CliHelp",
        "\n"
        "Passwords: QUORVEL_SERVICE_PASSWORD (protected pages: params set and restore\n"
        "of the first five parameters, calibrate-knob) and QUORVEL_FIRMWARE_PASSWORD\n"
        "(firmware); asked on the terminal when not set.\n"
        "\n"
        "Exit status: 0 done; 1 usage error; 2 no unit (port missing, cannot open,\n"
        "no reply); 3 the unit refused, a password was wrong or a verification\n"
        "failed; 4 a file could not be read or written.\n");
    return text;
}
