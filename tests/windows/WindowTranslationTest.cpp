/*
 * Tests that TranslateComponent puts a window's designed control texts into the selected language,
 * and that RetranslateComponent moves them from one language to another. Retranslation must leave
 * typed or program-set texts, refilled controls, widgets added later and child windows as they
 * are, and must emit no change signals. DesignedTexts pairs each shown text with its English
 * source, and each test compares that text against the catalogue text Tr gives for the source.
 * Each test changes the global language, so init saves it and cleanup restores it.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <string>
#include <vector>

#include "Translation.h"
#include "WindowTranslation.h"

using namespace tarvik;

namespace {

// Returns the current language's text for an English source as a QString, the type the widgets
// report, so comparisons are between values of the same type.
QString Tr(const char* english) {
    return QString::fromStdString(Translate(english));
}

// A window with the kinds of controls the program's windows hold. Children are owned by the
// window, as in the program.
class TestWindow : public QWidget {
public:
    TestWindow() {
        // This object name is also a catalogue text; the tests check that it keeps this value, so
        // translation must not touch object names.
        setObjectName("Settings");
        setWindowTitle("Tarvik Settings");

        minutes = new QLabel("Minutes", this);
        minutes->setObjectName("LMinutes");
        // The retranslation tests overwrite this text at run time and expect the new text to
        // survive.
        counter = new QLabel("Already free", this);
        clean = new QPushButton("Clean now", this);
        clean->setToolTip("Settings");
        motd = new QCheckBox("Disable Message of the Day", this);
        radio = new QRadioButton("Help us", this);

        tabs = new QTabWidget(this);
        tabs->addTab(new QWidget, "Settings");
        tabs->addTab(new QWidget, "Cookie lists");
        tabs->setTabToolTip(1, "Free the World");

        name = new QLineEdit("Anonymous", this);
        name->setObjectName("EMyName");
        // Starts with a designed text that the retranslation test then types into; that text is
        // left out of DesignedTexts.
        friendName = new QLineEdit("Your Name:", this);
        // Has only a placeholder; the placeholder is translated and the text itself must stay
        // empty.
        empty = new QLineEdit(this);
        empty->setPlaceholderText("Your e-mail address:");

        choice = new QComboBox(this);
        choice->addItems({"Settings", "Exit", "EUR"});
        // The German test expects item 0 to still read "EUR" after translation.
        currency = new QComboBox(this);
        currency->addItems({"EUR", "USD"});
        editable = new QComboBox(this);
        // Editable, so the retranslation test can set its own edit text, which must be kept.
        editable->setEditable(true);
        editable->addItems({"Settings", "Exit"});

        // Two designed lines; the tests check each line separately and that the line count stays
        // two.
        memo = new QPlainTextEdit("Clean now\nExit", this);

        tree = new QTreeWidget(this);
        tree->setHeaderLabels({"Name", "Value"});
        table = new QTableWidget(1, 2, this);
        table->setHorizontalHeaderLabels({"Pattern", "Type"});
        // A model-based view, so that headings held in a model, not in item widgets, are covered
        // as well.
        auto* model = new QStandardItemModel(0, 1, this);
        model->setHorizontalHeaderLabels({"Source"});
        standardView = new QTreeView(this);
        standardView->setModel(model);

        menu = new QMenu("Cookie lists", this);
        settingsAction = menu->addAction("Settings");
        // The separator sits between the two entries, so translation must cope with an action that
        // has no text.
        menu->addSeparator();
        exitAction = menu->addAction("Exit");
        exitAction->setToolTip("Live free and prosper");
    }

    QLabel* minutes;
    QLabel* counter;
    QPushButton* clean;
    QCheckBox* motd;
    QRadioButton* radio;
    QTabWidget* tabs;
    QLineEdit* name;
    QLineEdit* friendName;
    QLineEdit* empty;
    QComboBox* choice;
    QComboBox* currency;
    QComboBox* editable;
    QPlainTextEdit* memo;
    QTreeWidget* tree;
    QTableWidget* table;
    QTreeView* standardView;
    QMenu* menu;
    QAction* settingsAction;
    QAction* exitAction;
};

// `what` names the control in failure messages, `text` is what it shows now, and `source` is the
// English text it was designed with.
struct Shown {
    const char* what;
    QString text;
    const char* source;
};

// What the window's designed fields show, beside their English source.
std::vector<Shown> DesignedTexts(const TestWindow& w) {
    // QStringList::value returns an empty string for a missing index, so a memo that lost a line
    // fails the comparison instead of crashing.
    const QStringList lines = w.memo->toPlainText().split('\n');
    return {
        {"window title", w.windowTitle(), "Tarvik Settings"},
        {"label", w.minutes->text(), "Minutes"},
        {"push button", w.clean->text(), "Clean now"},
        {"tooltip", w.clean->toolTip(), "Settings"},
        {"check box", w.motd->text(), "Disable Message of the Day"},
        {"radio button", w.radio->text(), "Help us"},
        {"first tab", w.tabs->tabText(0), "Settings"},
        {"second tab", w.tabs->tabText(1), "Cookie lists"},
        {"tab tooltip", w.tabs->tabToolTip(1), "Free the World"},
        {"line edit", w.name->text(), "Anonymous"},
        {"placeholder", w.empty->placeholderText(), "Your e-mail address:"},
        {"combo item 0", w.choice->itemText(0), "Settings"},
        {"combo item 1", w.choice->itemText(1), "Exit"},
        {"combo item 2", w.choice->itemText(2), "EUR"},
        {"currency item 0", w.currency->itemText(0), "EUR"},
        {"currency item 1", w.currency->itemText(1), "USD"},
        {"editable combo item 1", w.editable->itemText(1), "Exit"},
        {"memo line 1", lines.value(0), "Clean now"},
        {"memo line 2", lines.value(1), "Exit"},
        {"tree heading 1", w.tree->headerItem()->text(0), "Name"},
        {"tree heading 2", w.tree->headerItem()->text(1), "Value"},
        {"table heading 1", w.table->horizontalHeaderItem(0)->text(), "Pattern"},
        {"table heading 2", w.table->horizontalHeaderItem(1)->text(), "Type"},
        {"model heading", w.standardView->model()->headerData(0, Qt::Horizontal).toString(),
         "Source"},
        {"menu title", w.menu->title(), "Cookie lists"},
        {"menu entry 1", w.settingsAction->text(), "Settings"},
        {"menu entry 2", w.exitAction->text(), "Exit"},
        {"menu entry tooltip", w.exitAction->toolTip(), "Live free and prosper"},
    };
}

// Leaves German selected, which germanTextsDifferFromEnglish relies on; cleanup restores the
// earlier language.
bool GermanCatalogueServes() {
    SelectLanguage("de");
    return Translate("Settings") != "Settings";
}

}  // namespace

class WindowTranslationTest : public QObject {
    Q_OBJECT

private slots:
    void init() { language_ = CurrentLanguage(); }
    void cleanup() { SelectLanguage(language_); }

    // A single pass must reach every kind of designed text, while the empty line edit's text and
    // the object names stay as they were.
    void translatesEveryDesignedText() {
        SelectLanguage("de");
        TestWindow window;
        TranslateComponent(&window);

        for (const Shown& shown : DesignedTexts(window)) {
            QVERIFY2(shown.text == Tr(shown.source), shown.what);
        }
        // The current text of the editable combo follows its translated first item.
        QCOMPARE(window.editable->currentText(), Tr("Settings"));
        QCOMPARE(window.memo->toPlainText().split('\n').size(), 2);
        QCOMPARE(window.empty->text(), QString());
        QCOMPARE(window.objectName(), QString("Settings"));
        QCOMPARE(window.minutes->objectName(), QString("LMinutes"));
    }

    void germanTextsDifferFromEnglish() {
        // Skipped when the catalogue returns "Settings" unchanged, because then Tr-based checks
        // cannot tell translated from untranslated text.
        if (!GermanCatalogueServes()) {
            QSKIP("no German catalogue");
        }
        TestWindow window;
        TranslateComponent(&window);

        // These compare against the English text directly, so they fail if nothing was translated,
        // which the Tr-based checks would not catch.
        QVERIFY(window.tabs->tabText(0) != "Settings");
        QVERIFY(window.settingsAction->text() != "Settings");
        QVERIFY(window.tree->headerItem()->text(1) != "Value");
        QCOMPARE(window.currency->itemText(0), QString("EUR"));
        QCOMPARE(window.objectName(), QString("Settings"));
    }

    void retranslationRestoresDesignedTextsAndKeepsFilledOnes() {
        SelectLanguage("de");
        TestWindow window;
        TranslateComponent(&window);
        // Key clicks reach the line edit only once the window is shown and exposed.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::keyClicks(window.friendName, "Jane");
        // Read back after typing, so the expected value does not depend on where the cursor stood
        // in the existing text.
        const QString typed = window.friendName->text();
        window.counter->setText("42 people are free again!");
        window.choice->setCurrentIndex(1);
        window.editable->setEditText("Own entry");

        // The spies are created after the user-style changes, so they count only signals caused by
        // the retranslations below.
        QSignalSpy choiceIndex(window.choice, &QComboBox::currentIndexChanged);
        QSignalSpy choiceText(window.choice, &QComboBox::currentTextChanged);
        QSignalSpy editableText(window.editable, &QComboBox::editTextChanged);
        QSignalSpy nameText(window.name, &QLineEdit::textChanged);
        QSignalSpy memoText(window.memo, &QPlainTextEdit::textChanged);

        // There and back: each retranslation must pick up from the texts the previous one set.
        for (const char* language : {"en", "de"}) {
            // Going to English and back to German proves that each pass starts from the texts the
            // previous pass set, not from the originals.
            SelectLanguage(language);
            RetranslateComponent(&window);

            for (const Shown& shown : DesignedTexts(window)) {
                QVERIFY2(shown.text == Tr(shown.source),
                         qPrintable(QString("%1 in %2").arg(shown.what, language)));
            }
            QCOMPARE(window.friendName->text(), typed);
            QCOMPARE(window.counter->text(), QString("42 people are free again!"));
            QCOMPARE(window.choice->currentIndex(), 1);
            QCOMPARE(window.editable->currentText(), QString("Own entry"));
        }

        // Retranslation must not fire any change signal; a count above zero would mean handlers
        // run as if the user had edited.
        QCOMPARE(choiceIndex.count(), 0);
        QCOMPARE(choiceText.count(), 0);
        QCOMPARE(editableText.count(), 0);
        QCOMPARE(nameText.count(), 0);
        QCOMPARE(memoText.count(), 0);
        QCOMPARE(window.objectName(), QString("Settings"));
        QCOMPARE(window.name->objectName(), QString("EMyName"));
    }

    void retranslationWithoutLanguageChangeChangesNothing() {
        SelectLanguage("de");
        TestWindow window;
        TranslateComponent(&window);
        // Sets a catalogue source text at run time; retranslating without a language change must
        // leave it untranslated.
        window.counter->setText("Clean now");
        // Index 2 is "EUR"; the selection must survive the retranslation.
        window.choice->setCurrentIndex(2);

        SelectLanguage("de");
        RetranslateComponent(&window);

        QCOMPARE(window.counter->text(), QString("Clean now"));
        QCOMPARE(window.minutes->text(), Tr("Minutes"));
        QCOMPARE(window.choice->currentIndex(), 2);
        QCOMPARE(window.choice->itemText(0), Tr("Settings"));
    }

    void leavesRefilledControlsAndLaterWidgetsAlone() {
        SelectLanguage("en");
        TestWindow window;
        TranslateComponent(&window);

        // The controls are refilled with source texts after the first pass, and a label is added;
        // all of these must keep their English text in German.
        window.choice->clear();
        window.choice->addItems({"Minutes", "Exit", "EUR"});
        window.choice->setCurrentIndex(1);
        window.memo->setPlainText("Clean now");
        window.tree->setHeaderLabels({"Settings", "Value"});
        auto* later = new QLabel("Settings", &window);

        SelectLanguage("de");
        RetranslateComponent(&window);

        QCOMPARE(window.minutes->text(), Tr("Minutes"));
        QCOMPARE(window.choice->itemText(0), QString("Minutes"));
        QCOMPARE(window.choice->itemText(1), QString("Exit"));
        QCOMPARE(window.choice->currentIndex(), 1);
        QCOMPARE(window.memo->toPlainText(), QString("Clean now"));
        QCOMPARE(window.tree->headerItem()->text(0), QString("Settings"));
        // The untouched second heading is still translated, so only the replaced first heading is
        // skipped.
        QCOMPARE(window.tree->headerItem()->text(1), Tr("Value"));
        QCOMPARE(later->text(), QString("Settings"));
    }

    void leavesChildWindowsToThemselves() {
        SelectLanguage("de");
        TestWindow window;
        // The dialog has the window as parent but is a window of its own; translating the main
        // window must not reach into it.
        auto* dialog = new QDialog(&window);
        auto* inDialog = new QLabel("Settings", dialog);
        TranslateComponent(&window);

        QCOMPARE(inDialog->text(), QString("Settings"));
        // Only a call on the dialog itself translates the dialog's label.
        TranslateComponent(dialog);
        QCOMPARE(inDialog->text(), Tr("Settings"));
    }

private:
    // The language active before the test, restored in cleanup.
    std::string language_;
};

// QTEST_MAIN builds the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(WindowTranslationTest)
#include "WindowTranslationTest.moc"
