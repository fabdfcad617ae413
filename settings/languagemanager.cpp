#include "settings/languagemanager.h"

#include <QSettings>

LanguageManager::LanguageManager(const QString& language, QObject* parent)
    : QObject(parent), lang(language)
{
}

LanguageManager::~LanguageManager() = default;

void LanguageManager::setUserTextFile(const QString& path)
{
    // Nothing is looked up in it yet; a missing file simply reads as empty.
    texts = std::make_unique<QSettings>(path, QSettings::IniFormat);
}
