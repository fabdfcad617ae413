// The language chosen at start-up: which compiled-in catalogue the window
// installs, which texts follow it and which stay English, and that every text
// of the program has a finished English and Swedish translation.
#include "app/mainwindow.h"
#include "console/languagechoice.h"
#include "dialoganswers.h"
#include "settings/languagemanager.h"
#include "settings/settingsmanager.h"
#include "settings/settingsdialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

using dialogtest::DialogResponder;
using dialogtest::fileBytes;
using dialogtest::iniEntriesOnDisk;
using dialogtest::makeWindow;
using dialogtest::sessionLogTexts;

namespace {

// Writes the name through SettingsManager before any window exists, so the next makeWindow reads
// it at start-up.
void storeLanguage(const QString& name)
{
    SettingsManager store;
    store.SetValue("General", "language", name);
}

// Reads the INI file on disk directly rather than through SettingsManager, so the checks see what
// was actually written; a missing key gives an invalid QVariant, whose toString is empty.
QVariant storedValue(const QString& key)
{
    QSettings file(SettingsManager::SettingsFilePath(), QSettings::IniFormat);
    return file.value(key);
}

// Returns the title of the single top-level menu and the text of its only action, or an empty pair
// unless the menu bar holds exactly one menu with exactly one action, so a changed layout fails
// the comparison instead of indexing an empty list.
QPair<QString, QString> menuTexts(MainWindow& w)
{
    const QList<QAction*> menus = w.menuBar()->actions();
    if (menus.size() != 1 || !menus.first()->menu() || menus.first()->menu()->actions().size() != 1)
        return {};
    return {menus.first()->text(), menus.first()->menu()->actions().first()->text()};
}

// Empty when the environment variable is unset; initTestCase stops the run in that case.
QString sourceDir()
{
    return QString::fromLocal8Bit(qgetenv("QUORVEL_SOURCE_DIR"));
}

// One message of a Qt Linguist source.
struct TsMessage {
    QString context;
    QString source;
    QString translation;  // the first form for plurals
    // Stays true only if the translation has no type attribute, every plural form is non-empty and
    // the kept text is non-empty.
    bool finished = false;
};

// Streams the XML once; the context from each name element applies to every message after it, and
// each message is appended at its end tag. If the file cannot be opened, error is set and an empty
// list returned; on an XML error, error is set and the messages read so far are returned.
QList<TsMessage> readTs(const QString& path, QString* language, QString* error)
{
    QList<TsMessage> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + ": " + file.errorString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    TsMessage current;
    // Reset for each message; a singular translation has no numerusform, so it stays true.
    bool allFormsFilled = true;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("TS")) {
                *language = xml.attributes().value("language").toString();
            } else if (name == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                current = TsMessage();
                current.context = context;
                allFormsFilled = true;
            } else if (name == QLatin1String("source")) {
                current.source = xml.readElementText();
            } else if (name == QLatin1String("translation")) {
                // "unfinished", "vanished" and "obsolete" all mean: not in use.
                current.finished = xml.attributes().value("type").isEmpty();
                QString text;
                // Reads up to the end of the translation element, gathering character data and
                // plural forms; readElementText consumes each numerusform's end tag, so only the
                // translation's own end tag stops the loop.
                while (!(xml.isEndElement() && xml.name() == QLatin1String("translation")) && !xml.atEnd()) {
                    xml.readNext();
                    if (xml.isCharacters())
                        text += xml.text();
                    if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) {
                        const QString form = xml.readElementText();
                        allFormsFilled = allFormsFilled && !form.isEmpty();
                        // For a plural message the first form is kept as its translation.
                        if (current.translation.isEmpty())
                            current.translation = form;
                    }
                }
                // Singular translations have no numerusform, so their text is the gathered
                // character data.
                if (current.translation.isEmpty())
                    current.translation = text;
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            // Example: a plural message without a type attribute whose forms are "1 fil" and ""
            // still ends unfinished, because allFormsFilled turned false.
            current.finished = current.finished && allFormsFilled && !current.translation.isEmpty();
            messages << current;
        }
    }
    // atEnd also becomes true on a parse error, so the loop ends and the error is reported here.
    if (xml.hasError())
        *error = path + ": " + xml.errorString();
    return messages;
}

// Builds one "context: \"source\"" line per unfinished message, joined into the failure text of
// everyTextHasFinishedTranslations.
QStringList unfinished(const QList<TsMessage>& messages)
{
    QStringList list;
    for (const TsMessage& m : messages) {
        if (!m.finished)
            list << m.context + ": \"" + m.source + '"';
    }
    return list;
}

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void noStoredLanguageMeansEnglish();
    void storedNameChoosesCatalogue_data();
    void storedNameChoosesCatalogue();
    void swedishReachesLaterTextsNotTheForm();
    void missingCatalogueLeavesEnglish();
    void compiledCataloguesMatchTheirSources_data();
    void compiledCataloguesMatchTheirSources();
    void everyTextHasFinishedTranslations();
};

void TestLanguage::initTestCase()
{
    // Registers the compiled-in resources so the ":/translation/..." paths resolve.
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(translations);
    QVERIFY2(!sourceDir().isEmpty(), "QUORVEL_SOURCE_DIR is not set");
}

void TestLanguage::init()
{
    // Each test starts without a settings file and with a fresh session log;
    // noStoredLanguageMeansEnglish and the log-order checks rely on this.
    QFile::remove(QStringLiteral("logg.txt"));
    QFile::remove(SettingsManager::SettingsFilePath());
}

void TestLanguage::noStoredLanguageMeansEnglish()
{
    // With no settings file the window falls back to English and writes its defaults to disk, as
    // the next lines check.
    auto w = makeWindow();

    QCOMPARE(storedValue("General/language").toString(), QString("English"));
    QCOMPARE(storedValue("General/UserLangFile").toString(), QString("user_tr.txt"));
    QCOMPARE(w->LanguageTranslator().filePath(), QString(":/translation/english"));
    QCOMPARE(w->LanguageTranslator().language(), QString("en_GB"));
    QVERIFY(!w->LanguageTranslator().isEmpty());
    QVERIFY(w->settings()->GetLanguageManager()->userTexts());
    QVERIFY(w->settings()->GetLanguageManager()->userTexts()->fileName().endsWith("user_tr.txt"));
    QCOMPARE(menuTexts(*w), qMakePair(QString("Options"), QString("GUI Settings")));

    // Installed after the signal wiring and before the serial channel exists.
    const QStringList log = sessionLogTexts();
    // indexOf gives -1 for a missing line, so a missing "Language initialised" fails the first
    // comparison and a missing "VirtualPort initialised" the second.
    const int installed = log.indexOf("Language initialised");
    QVERIFY(installed > log.indexOf("SESSION STARTED"));
    QVERIFY(log.indexOf("VirtualPort initialised") > installed);
}

// Letter case matters: "swedish" is not recognised and falls back to English with a warning, like
// an empty or unlisted name.
void TestLanguage::storedNameChoosesCatalogue_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("menuTitle");
    QTest::addColumn<bool>("unknown");
    QTest::newRow("Swedish") << "Swedish" << ":/translation/swedish" << "sv_SE" << "Alternativ" << false;
    QTest::newRow("English") << "English" << ":/translation/english" << "en_GB" << "Options" << false;
    QTest::newRow("letter case differs") << "swedish" << ":/translation/english" << "en_GB" << "Options" << true;
    QTest::newRow("empty") << "" << ":/translation/english" << "en_GB" << "Options" << true;
    QTest::newRow("not in the table") << "Deutsch" << ":/translation/english" << "en_GB" << "Options" << true;
}

void TestLanguage::storedNameChoosesCatalogue()
{
    QFETCH(QString, stored);
    QFETCH(QString, catalogue);
    QFETCH(QString, language);
    QFETCH(QString, menuTitle);
    QFETCH(bool, unknown);

    // The choice is checked on its own before the window applies it.
    QCOMPARE(chooseLanguage(stored).catalogue, catalogue);
    QCOMPARE(chooseLanguage(stored).known, !unknown);

    storeLanguage(stored);
    // For an unknown name the warning is expected; QTest reports a failure if it never appears.
    if (unknown)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Unknown language \".*\" in the settings; English is used$"));
    auto w = makeWindow();
    QCOMPARE(w->LanguageTranslator().filePath(), catalogue);
    QCOMPARE(w->LanguageTranslator().language(), language);
    QCOMPARE(menuTexts(*w).first, menuTitle);
    // The stored name is left as the operator wrote it.
    QCOMPARE(storedValue("General/language").toString(), stored);
}

void TestLanguage::swedishReachesLaterTextsNotTheForm()
{
    storeLanguage("Swedish");
    auto w = makeWindow();

    QCOMPARE(menuTexts(*w), qMakePair(QString("Alternativ"), QString("GUI-inställningar")));
    // The form was built before the catalogue was installed.
    QCOMPARE(w->findChild<QPushButton*>("pushButtonUP")->text(), QString("User Parameters"));
    QCOMPARE(w->findChild<QLabel*>("label_7")->text(), QString("Software version:"));
    QCOMPARE(w->windowTitle(), QString("MainWindow"));

    // Collects the texts of each dialog the responder is handed; every branch answers it, so the
    // modal call returns and the test goes on.
    QStringList seen;
    DialogResponder answer([&](QWidget* m) {
        if (m->objectName() == "passwordDialog") {
            seen << m->windowTitle() << m->findChild<QLabel*>()->text()
                 << m->findChild<QDialogButtonBox*>()->buttons().first()->text();
            // A wrong password, so the password error box follows and is recorded too.
            m->findChild<QLineEdit*>("passwordEntry")->setText("wrong");
            DialogResponder::clickLater(m->findChild<QDialogButtonBox*>()->buttons().first());
        } else if (auto* box = qobject_cast<QMessageBox*>(m)) {
            seen << box->windowTitle() << box->text();
            for (QAbstractButton* b : box->buttons())
                seen << b->text();
            // No is chosen when the box offers it, so the download is declined; otherwise Ok
            // closes the box.
            DialogResponder::clickLater(box->button(QMessageBox::No) ? box->button(QMessageBox::No)
                                                                    : box->button(QMessageBox::Ok));
        } else if (auto* dialog = qobject_cast<SettingsDialog*>(m)) {
            seen << dialog->windowTitle() << dialog->saveButton()->text() << dialog->cancelButton()->text()
                 << dialog->findChild<QLabel*>("labelBaudrate")->text();
            DialogResponder::clickLater(dialog->cancelButton());
        } else {
            // An unexpected dialog is recorded and closed through a queued call, so the test fails
            // on the comparison instead of hanging in the modal loop.
            seen << "unexpected: " + m->objectName();
            QMetaObject::invokeMethod(m, "close", Qt::QueuedConnection);
        }
    });

    w->findChild<QPushButton*>("pushButtonPP")->click();
    // Password dialog title, label and OK button, then the error box's title, text and single
    // button.
    QCOMPARE(seen, QStringList({"Ange lösenord", "Ange lösenord", "&OK", "Lösenordsfel", "Ogiltigt lösenord!", "OK"}));

    seen.clear();
    w->procDLFW();
    // Title, text and the two buttons; the buttons are sorted so the check does not depend on the
    // order the box lists them.
    QCOMPARE(seen.size(), 4);
    QCOMPARE(seen.mid(0, 2), QStringList({"Nedladdning av programvara",
                                          "Du är på väg att ladda ner ny programvara till den anslutna enheten!"}));
    QStringList buttons = seen.mid(2);
    buttons.sort();
    QCOMPARE(buttons, QStringList({"&Ja", "&Nej"}));

    seen.clear();
    w->procChangeSettings(false);
    // The dialog is built after the catalogue is installed: its title, buttons and form follow it.
    QCOMPARE(seen, QStringList({"Inställningar", "Spara", "Avbryt", "Överföringshastighet:"}));
    // Four dialogs answered: the password dialog, its error box, the download box and the settings
    // dialog.
    QCOMPARE(answer.seen(), 4);
}

void TestLanguage::missingCatalogueLeavesEnglish()
{
    // A failed load must warn and leave the translator empty; the same translator can still load a
    // real catalogue afterwards.
    QTranslator translator;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Translation catalogue :/translation/klingon could not be "
                                                          "loaded; texts stay in English$"));
    QVERIFY(!loadCatalogue(translator, ":/translation/klingon"));
    QVERIFY(translator.isEmpty());
    QVERIFY(loadCatalogue(translator, ":/translation/swedish"));
}

void TestLanguage::compiledCataloguesMatchTheirSources_data()
{
    QTest::addColumn<QString>("ts");
    QTest::addColumn<QString>("catalogue");
    QTest::newRow("English") << "quorvel_en.ts" << ":/translation/english";
    QTest::newRow("Swedish") << "quorvel_sv.ts" << ":/translation/swedish";
}

void TestLanguage::compiledCataloguesMatchTheirSources()
{
    QFETCH(QString, ts);
    QFETCH(QString, catalogue);

    QString language;
    QString error;
    const QList<TsMessage> messages = readTs(sourceDir() + "/resources/translations/" + ts, &language, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // More than 50 messages guards against an empty or wrong file that would make the comparison
    // loop pass trivially.
    QVERIFY(messages.size() > 50);

    QTranslator translator;
    QVERIFY(translator.load(catalogue));
    // The compiled catalogue must carry the language attribute from the TS file's root element.
    QCOMPARE(translator.language(), language);
    for (const TsMessage& m : messages) {
        // Only finished messages are compared with the compiled catalogue.
        if (!m.finished)
            continue;
        // QTranslator::translate takes context and source as C strings, so both are passed as
        // UTF-8.
        const QString compiled =
            translator.translate(m.context.toUtf8().constData(), m.source.toUtf8().constData());
        QVERIFY2(compiled == m.translation, qPrintable(m.context + ": " + m.source + " -> " + compiled));
    }
}

void TestLanguage::everyTextHasFinishedTranslations()
{
    // The catalogues are refreshed from the code into a scratch copy; a text
    // added to the code without a translation shows up there unfinished.
    const QString dir = QDir::current().absoluteFilePath("ts");
    QProcess update;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Passes the build's lupdate path to the script through the LUPDATE variable.
    env.insert("LUPDATE", QStringLiteral(QUORVEL_LUPDATE));
    update.setProcessEnvironment(env);
    update.start("bash", {sourceDir() + "/scripts/update-translations.sh", "--into", dir});
    // Waits up to 180000 ms, three minutes, for the script.
    QVERIFY2(update.waitForFinished(180000), "the update script did not finish");
    // On failure the script's standard error becomes the message.
    QVERIFY2(update.exitStatus() == QProcess::NormalExit && update.exitCode() == 0,
             qPrintable(QString::fromLocal8Bit(update.readAllStandardError())));

    for (const QString& ts : {QStringLiteral("quorvel_en.ts"), QStringLiteral("quorvel_sv.ts")}) {
        QString language;
        QString error;
        const QList<TsMessage> messages = readTs(dir + '/' + ts, &language, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The same size guard as in compiledCataloguesMatchTheirSources, here for the refreshed
        // copies.
        QVERIFY(messages.size() > 50);
        const QStringList missing = unfinished(messages);
        QVERIFY2(missing.isEmpty(),
                 qPrintable(ts + " lacks finished translations (run scripts/update-translations.sh and translate):\n  " +
                            missing.join("\n  ")));
    }
}

// QTEST_MAIN creates the QApplication that the window and dialogs need.
QTEST_MAIN(TestLanguage)
#include "test_language.moc"
