#ifndef LANGUAGECHOICE_H
#define LANGUAGECHOICE_H

// Which compiled-in translation catalogue a stored language name selects, and
// loading it. Pure: no window needed.

#include <QString>
#include <QStringList>

class QTranslator;

struct LanguageChoice {
    QString name;       // the name of the table entry used
    QString catalogue;  // its resource path
    bool known = false; // the stored name was one of the table's names
};

// The table's names and catalogues, index for index.
QStringList languageNames();
QStringList languageCatalogues();

// Exact, case-sensitive match; any other name gets English.
LanguageChoice chooseLanguage(const QString& storedName);

// Loads `path` into `translator`; a catalogue that cannot be loaded is
// reported as a warning and leaves the program in English.
bool loadCatalogue(QTranslator& translator, const QString& path);

#endif
