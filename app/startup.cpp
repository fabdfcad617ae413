#include "app/startup.h"

#include <QFileInfo>

CommandLineChoice parseCommandLine(const QStringList& arguments)
{
    CommandLineChoice choice;
    if (arguments.size() != 2 || !arguments.at(1).startsWith(QLatin1Char('-')))
        return choice;
    const QString option = arguments.at(1);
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
        if (!sheet.isEmpty())
            sheet += QLatin1String(qstrcmp(cls, "QCheckBox") == 0 ? "  " : " ");
        sheet += QString::asprintf("%s { font: %dpt \"MS Shell Dlg 2\"}", cls, points);
    }
    return sheet;
}

QString applicationNameFrom(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}
