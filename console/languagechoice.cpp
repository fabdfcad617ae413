/*
 * Maps a stored language name onto one of two compiled-in translation catalogues and loads it.
 * languageNames and languageCatalogues are parallel lists. chooseLanguage finds the name's index
 * in the first list and takes the catalogue at the same index from the second, falling back to the
 * English entry.
 */
#include "console/languagechoice.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtDebug>

namespace {

// Qt's own button texts, so that message boxes and dialog buttons follow the
// chosen language too. Unix desktops with the GNOME theme use their own set.
[[maybe_unused]] const char* const kPlatformButtonTexts[] = {
    QT_TRANSLATE_NOOP("QPlatformTheme", "OK"),     QT_TRANSLATE_NOOP("QPlatformTheme", "Cancel"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "&Yes"),   QT_TRANSLATE_NOOP("QPlatformTheme", "&No"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Save"),   QT_TRANSLATE_NOOP("QPlatformTheme", "Close"),
    QT_TRANSLATE_NOOP("QGnomeTheme", "&OK"),       QT_TRANSLATE_NOOP("QGnomeTheme", "&Cancel"),
    QT_TRANSLATE_NOOP("QGnomeTheme", "&Save"),     QT_TRANSLATE_NOOP("QGnomeTheme", "&Close"),
};

} // namespace

QStringList languageNames()
{
    return {QStringLiteral("Swedish"), QStringLiteral("English")};
}

QStringList languageCatalogues()
{
    return {QStringLiteral(":/translation/swedish"), QStringLiteral(":/translation/english")};
}

LanguageChoice chooseLanguage(const QString& storedName)
{
    const QStringList names = languageNames();
    const QStringList catalogues = languageCatalogues();
    // A name not in the table gives -1. For example, "english" in lower case misses and falls back
    // to index 1, with known left false so callers can tell a fallback from a match.
    int index = names.indexOf(storedName);
    LanguageChoice choice;
    choice.known = index >= 0;
    if (index < 0)
        index = names.indexOf(QStringLiteral("English"));
    choice.name = names.at(index);
    choice.catalogue = catalogues.at(index);
    return choice;
}

bool loadCatalogue(QTranslator& translator, const QString& path)
{
    // On failure the translator holds no catalogue; the boolean result lets the caller skip
    // installing it.
    if (translator.load(path))
        return true;
    qWarning().noquote() << "Translation catalogue" << path << "could not be loaded; texts stay in English";
    return false;
}
