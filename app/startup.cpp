/*
 * Plain start-up helpers with no state of their own: command-line parsing into a
 * CommandLineChoice, a font-size style sheet, the application name from the executable path, and
 * choosing and entering the state directory. Results depend only on the arguments, except that
 * enterDirectory also reads and changes the file system and the working directory.
 */
#include "app/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

CommandLineChoice parseCommandLine(const QStringList& rawArguments)
{
    CommandLineChoice choice;
    QStringList arguments = rawArguments;
    // Index 0 is the program itself, never an option.
    for (int i = arguments.size() - 1; i >= 1; --i) {
        if (arguments.at(i) == QLatin1String(kStateDirOption)) {
            arguments.removeAt(i);
            choice.stateDir = true;
        } else if (arguments.at(i) == QLatin1String(kPlotOption)) {
            arguments.removeAt(i);
            choice.plot = true;
        }
    }
    // Only the program plus one dash argument counts: "prog --plot -d" gives plot and
    // DiagnosticLog, while "prog -d x" gives None.
    if (arguments.size() != 2 || !arguments.at(1).startsWith(QLatin1Char('-')))
        return choice;
    const QString option = arguments.at(1);
    // Only the second character is read, so "-Dx" is DiagnosticLog and "--debug" is an invalid
    // option.
    if (option.size() >= 2 && (option.at(1) == QLatin1Char('D') || option.at(1) == QLatin1Char('d'))) {
        choice.action = CommandLineChoice::DiagnosticLog;
        return choice;
    }
    // A lone "-" is an invalid option too; nothing past the text is read.
    choice.action = CommandLineChoice::InvalidOption;
    choice.option = option;
    return choice;
}

QString fontSizeStyleSheet(const QString& size)
{
    int points = 0;
    // An unknown size returns an empty sheet, which callers read as no style applying.
    if (size == QLatin1String("Small"))
        points = 6;
    else if (size == QLatin1String("Normal"))
        points = 8;
    else if (size == QLatin1String("Large"))
        points = 10;
    else
        return QString();

    static const char* const classes[] = {"QPushButton", "QLabel",       "QLineEdit",  "QCheckBox", "QGroupBox",
                                          "QComboBox",   "QRadioButton", "QTabWidget", "QMenu",     "QMenuBar"};
    QString sheet;
    for (const char* cls : classes) {
        // The separator before the QCheckBox rule is two spaces, before every other rule one.
        if (!sheet.isEmpty())
            sheet += QLatin1String(qstrcmp(cls, "QCheckBox") == 0 ? "  " : " ");
        sheet += QString::asprintf("%s { font: %dpt \"MS Shell Dlg 2\"}", cls, points);
    }
    return sheet;
}

QString applicationNameFrom(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    // Case-insensitive, so "App.EXE" becomes "App"; chop(4) removes the extension's four
    // characters.
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

QString stateDirectory(const QString& xdgStateHome, const QString& home)
{
    // An empty string is not an absolute path, so unset, empty and relative values all fall back
    // to the home directory.
    const QString base = QDir::isAbsolutePath(xdgStateHome) ? xdgStateHome : home + QLatin1String("/.local/state");
    return QDir::cleanPath(base + QLatin1String("/quorvel-gui"));
}

bool enterDirectory(const QString& dir, QString* error)
{
    // Component by component, so that folders made here are private to the user as
    // the XDG rules ask (logs and parameter backups are the user's business alone).
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(dir));
    const QStringList components = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& component : components) {
        path += QLatin1Char('/') + component;
        const QByteArray native = QFile::encodeName(path);
        // EEXIST is accepted, so existing folders keep their mode; the 0700 mode is still reduced
        // by the umask.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            if (error)
                *error = QStringLiteral("Cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    if (!QDir::setCurrent(clean)) {
        if (error)
            *error = QStringLiteral("Cannot enter %1").arg(clean);
        return false;
    }
    return true;
}
