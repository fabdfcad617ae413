#ifndef LANGUAGEMANAGER_H
#define LANGUAGEMANAGER_H

#include <QObject>
#include <QString>
#include <memory>

class QSettings;

// Holds the operator's own text file (INI format), named by the settings.
class LanguageManager : public QObject
{
    Q_OBJECT
public:
    explicit LanguageManager(const QString& language, QObject* parent = nullptr);
    ~LanguageManager() override;

    void setUserTextFile(const QString& path);
    QSettings* userTexts() const { return texts.get(); }
    QString language() const { return lang; }

private:
    QString lang;
    std::unique_ptr<QSettings> texts;
};

#endif
