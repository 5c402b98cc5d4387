/*
 * Checks the secondary windows apart from the dialog hooks: the message window, the preview of
 * cookies to delete, the cookie list editor's view and buttons, and the pattern dialog. Each slot
 * creates its windows afresh. English is selected before the first slot and again after each one,
 * so a slot that switches language leaves the others unaffected. Views are compared as plain cell
 * texts through the Rows and HeaderLabels helpers.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "CookieListAddPatternForm.h"
#include "CookieListForm.h"
#include "DataFolder.h"
#include "ListFiles.h"
#include "MOTDForm.h"
#include "ToDeleteForm.h"
#include "Translation.h"
#include "support/DataFolderFixture.h"
#include "support/TempDir.h"

using namespace tarvik;
using tarvik::test::ScopedEnv;
using tarvik::test::TempDir;
using tarvik::test::WriteFile;

namespace {

// Header texts in column order.
QStringList HeaderLabels(const QTreeWidget* view) {
    QStringList labels;
    for (int i = 0; i < view->columnCount(); ++i) {
        labels.append(view->headerItem()->text(i));
    }
    return labels;
}

// One list of cell texts per top-level row, with every column included, so empty cells still
// count.
QList<QStringList> Rows(const QTreeWidget* view) {
    QList<QStringList> rows;
    for (int r = 0; r < view->topLevelItemCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < view->columnCount(); ++c) {
            cells.append(view->topLevelItem(r)->text(c));
        }
        rows.append(cells);
    }
    return rows;
}

// Fields joined as a cookie record.
std::string Record(std::initializer_list<std::string_view> fields) {
    // A separator follows each field and the last one is dropped, so {"a", "b"} gives a,
    // separator, b.
    std::string record;
    for (std::string_view field : fields) {
        record.append(field).push_back(FieldSeparator);
    }
    record.pop_back();
    return record;
}

using test::DataFolderFixture;

// The widgets after `from` that the Tab key reaches, up to and without `from` again.
QList<QWidget*> TabChain(QWidget* from) {
    QList<QWidget*> chain;
    // The walk goes once around the focus chain and stops on reaching from again. Only widgets
    // that take Tab focus and are visible and enabled are kept.
    for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && w->isVisible() && w->isEnabled()) {
            chain.append(w);
        }
    }
    return chain;
}

}  // namespace

class SecondaryWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SelectLanguage("en"); }
    void cleanup() { SelectLanguage("en"); }

    // Checks captions, button texts and object names for all four windows.
    void captionsAndNames() {
        TMOTD motd;
        TToDeleteFrm preview;
        TCookieListFrm editor;
        TCookieListAddPatternFrm dialog;
        // Window titles are in English, and the dialog's title has no program name.
        QCOMPARE(motd.windowTitle(), QString("Tarvik: Message of the day"));
        QCOMPARE(preview.windowTitle(), QString("Tarvik: Cookies to be deleted"));
        QCOMPARE(editor.windowTitle(), QString("Tarvik: Edit Cookie List"));
        QCOMPARE(dialog.windowTitle(), QString("Add/Edit Pattern"));

        QCOMPARE(motd.Button1->text(), QString("OK"));
        QCOMPARE(editor.CBShowAll->text(), QString("Show all patterns (Registry/Marketing-Lists)"));
        QVERIFY(!editor.CBShowAll->isChecked());
        QCOMPARE(editor.LAddPatern->text(), QString("Add Pattern"));
        QCOMPARE(editor.LDeletePattern->text(), QString("Delete Pattern"));
        QCOMPARE(dialog.BOK->text(), QString("OK"));
        QCOMPARE(dialog.BCancel->text(), QString("Cancel"));
        // Each named child must exist, found by its object name.
        for (const char* name : {"Memo1", "Button1"}) {
            QVERIFY2(motd.findChild<QWidget*>(name) != nullptr, name);
        }
        for (const char* name : {"CBShowAll", "LVFileContent", "IBAddPattern", "LAddPatern",
                                 "IBDeletePattern", "LDeletePattern"}) {
            QVERIFY2(editor.findChild<QWidget*>(name) != nullptr, name);
        }
        for (const char* name : {"CBPatternType", "EPattern", "BOK", "BCancel"}) {
            QVERIFY2(dialog.findChild<QWidget*>(name) != nullptr, name);
        }
        QVERIFY(preview.findChild<QWidget*>("CookieList") != nullptr);
    }

    // The message window.

    void motdStartsWithWaitingText() {
        TMOTD motd;
        // Before SetText the memo shows a waiting text and cannot be edited.
        QCOMPARE(motd.Memo1->toPlainText(), QString("Getting MOTD, please wait..."));
        QVERIFY(motd.Memo1->isReadOnly());
    }

    void motdSetText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CR LF lines") << "Line one\r\nLine two\r\n\r\nLast"
                                     << "Line one\nLine two\n\nLast";
        QTest::newRow("closing CR LF") << "Only line\r\n"
                                       << "Only line\n";
        // Markup and entities are shown as written, not rendered.
        QTest::newRow("markup stays text") << "<b>bold</b> &amp; <a href=\"x\">link</a>"
                                           << "<b>bold</b> &amp; <a href=\"x\">link</a>";
        QTest::newRow("empty") << ""
                               << "";
    }
    void motdSetText() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        TMOTD motd;
        motd.SetText(text.toStdString());
        QCOMPARE(motd.Memo1->toPlainText(), shown);
        // One block per line: the number of line breaks plus one, so "Only line\n" gives two
        // blocks.
        QCOMPARE(motd.Memo1->document()->blockCount(), shown.count('\n') + 1);
        // Text() returns the text exactly as it was set, CR LF included.
        QCOMPARE(QString::fromStdString(motd.Text()), text);
    }

    void motdShowFocusesButton() {
        TMOTD motd;
        motd.show();
        QVERIFY(QTest::qWaitForWindowExposed(&motd));
        // Showing the window puts the focus on the OK button.
        QTRY_COMPARE(motd.focusWidget(), motd.Button1);

        // The next showing puts the focus back, wherever the user left it.
        motd.Memo1->setFocus();
        QTRY_COMPARE(motd.focusWidget(), motd.Memo1);
        motd.hide();
        motd.show();
        QVERIFY(QTest::qWaitForWindowExposed(&motd));
        QTRY_COMPARE(motd.focusWidget(), motd.Button1);
    }

    void motdClosesWithOk_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }
    void motdClosesWithOk() {
        QFETCH(int, key);
        TMOTD motd;
        motd.open();
        QVERIFY(QTest::qWaitForWindowActive(&motd));
        // Waits for a focus widget so that the key goes to a real widget inside the window.
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        // Set to Rejected first, so that Accepted can only come from the key.
        motd.setResult(QDialog::Rejected);
        // Enter and Escape both end the window as accepted.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTRY_VERIFY(!motd.isVisible());
        QCOMPARE(motd.result(), int(QDialog::Accepted));
    }

    // The preview window.

    void previewRows() {
        TToDeleteFrm preview;
        QCOMPARE(HeaderLabels(preview.CookieList), QStringList({"URL", "Name", "Value"}));

        // These records are replaced by the next call, not added to.
        preview.ShowRecords({Record({"old.example", "stale", "value"})});
        preview.ShowRecords({
            Record({"site.example/", "id", "abc"}),
            Record({"empty.example/", "flag", ""}),             // ends with the separator
            Record({"cut.example/", "pair", "left", "right"}),  // a separator inside the value
            Record({"twice.example/", "n", "v"}),
            Record({"twice.example/", "n", "v"}),
            "lonely.example/",
            Record({"markup.example/", "<b>n</b>", "&amp;"}),
        });
        // The fourth field is dropped, duplicates stay, a record without a separator fills only
        // the URL, and markup stays literal.
        const QList<QStringList> expected{
            {"site.example/", "id", "abc"},
            {"empty.example/", "flag", ""},
            {"cut.example/", "pair", "left"},
            {"twice.example/", "n", "v"},
            {"twice.example/", "n", "v"},
            {"lonely.example/", "", ""},
            {"markup.example/", "<b>n</b>", "&amp;"},
        };
        QCOMPARE(Rows(preview.CookieList), expected);

        // An empty list clears the view.
        preview.ShowRecords({});
        QCOMPARE(preview.CookieList->topLevelItemCount(), 0);
    }

    // The list editor.

    void refreshShowsBothCustomListsNumberedPerFile() {
        DataFolderFixture folder;
        // The empty second line becomes a row with an empty pattern, numbered 2.
        folder.Write("CustomWhitelist.txt", "good\\.example\r\n\r\nkeep.*\r\n");
        // Names are found without regard to case, as the sweep finds them.
        folder.Write("CUSTOMBLACKLIST.TXT", "ads\\.\nTracker");
        // The Marketing and Registry lists exist but are not shown.
        folder.Write("MarketingWhitelist.txt", "never\\.shown\r\n");
        folder.Write("RegistryBlacklist.txt", "never\\.shown\\.either\r\n");

        TCookieListFrm editor;
        // The header is already there before the first refresh.
        QCOMPARE(HeaderLabels(editor.LVFileContent),
                 QStringList({"Number", "Source", "Type", "Pattern"}));
        editor.RefreshPatternList();
        const QList<QStringList> expected{
            {"1", "CustomWhitelist", "Whitelist", "good\\.example"},
            {"2", "CustomWhitelist", "Whitelist", ""},
            {"3", "CustomWhitelist", "Whitelist", "keep.*"},
            {"1", "CustomBlacklist", "Blacklist", "ads\\."},
            {"2", "CustomBlacklist", "Blacklist", "Tracker"},
        };
        // LF endings and a last line without an ending are read too; Tracker comes from such a
        // line.
        QCOMPARE(Rows(editor.LVFileContent), expected);
        // Refilling selects nothing.
        QVERIFY(editor.LVFileContent->selectedItems().isEmpty());

        // A selection goes with the refill; the unread check box changes nothing.
        editor.LVFileContent->setCurrentItem(editor.LVFileContent->topLevelItem(3));
        editor.CBShowAll->setChecked(true);
        editor.RefreshPatternList();
        QCOMPARE(Rows(editor.LVFileContent), expected);
        QVERIFY(editor.LVFileContent->selectedItems().isEmpty());
        // The current item is cleared as well, not only the selection.
        QCOMPARE(editor.LVFileContent->currentItem(), nullptr);
    }

    void refreshWithoutFilesEmptiesTheList() {
        DataFolderFixture folder;
        folder.Write("CustomBlacklist.txt", "x\r\n");
        TCookieListFrm editor;
        editor.RefreshPatternList();
        QCOMPARE(editor.LVFileContent->topLevelItemCount(), 1);

        // With the only custom list removed, a marketing list on its own leaves the view empty.
        std::filesystem::remove(DataFolder() + "CustomBlacklist.txt");
        folder.Write("MarketingBlacklist.txt", "y\r\n");
        editor.RefreshPatternList();
        QCOMPARE(editor.LVFileContent->topLevelItemCount(), 0);
    }

    void refreshResumesRedrawingWhenReadingFails() {
        DataFolderFixture folder;
        folder.Write("CustomWhitelist.txt", "first\r\n");
        // A folder in place of the blacklist file makes reading it fail.
        std::filesystem::create_directory(DataFolder() + "CustomBlacklist.txt");

        TCookieListFrm editor;
        // Shown on screen, so that redrawing matters while the refresh fails.
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The refresh throws FileError, yet redrawing is enabled again and the whitelist rows read
        // before the failure remain.
        QVERIFY_THROWS_EXCEPTION(FileError, editor.RefreshPatternList());
        QVERIFY(editor.LVFileContent->updatesEnabled());
        QCOMPARE(Rows(editor.LVFileContent),
                 QList<QStringList>({{"1", "CustomWhitelist", "Whitelist", "first"}}));
    }

    void sourceAndTypeStayEnglishInGerman() {
        SelectLanguage("de");
        // An untranslated header means no German catalogue is loaded.
        if (Translate("Number") == "Number") {
            QSKIP("no German catalogue");
        }
        DataFolderFixture folder;
        folder.Write("CustomWhitelist.txt", "a\r\n");
        folder.Write("CustomBlacklist.txt", "b\r\n");
        TCookieListFrm editor;
        editor.RefreshPatternList();
        QCOMPARE(editor.LVFileContent->headerItem()->text(0),
                 QString::fromStdString(Translate("Number")));
        QCOMPARE(editor.windowTitle(),
                 QString::fromStdString(Translate("Tarvik: Edit Cookie List")));
        // Only the header and the title follow the language; the source and type cells stay
        // English.
        QCOMPARE(Rows(editor.LVFileContent),
                 QList<QStringList>({{"1", "CustomWhitelist", "Whitelist", "a"},
                                     {"1", "CustomBlacklist", "Blacklist", "b"}}));
    }

    void imageButtonsReportClicks() {
        TCookieListFrm editor;
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        for (TClickLabel* label : {editor.IBAddPattern, editor.LAddPatern, editor.IBDeletePattern,
                                   editor.LDeletePattern}) {
            // Each caption and picture is checked on its own for both signals.
            QSignalSpy clicks(label, &TClickLabel::clicked);
            QSignalSpy doubleClicks(label, &TClickLabel::doubleClicked);
            QTest::mouseClick(label, Qt::LeftButton);
            QCOMPARE(clicks.count(), 1);

            // A double-click as the system delivers it: press, release, double-click, release.
            QTest::mouseClick(label, Qt::LeftButton);
            QTest::mouseDClick(label, Qt::LeftButton);
            QTest::mouseRelease(label, Qt::LeftButton);
            // The sequence adds only one click; the double-click event counts only as a
            // double-click.
            QCOMPARE(clicks.count(), 2);
            QCOMPARE(doubleClicks.count(), 1);

            // A right click is not counted.
            QTest::mouseClick(label, Qt::RightButton);
            QCOMPARE(clicks.count(), 2);
        }
        // The captions stand on their pictures.
        QCOMPARE(editor.LAddPatern->geometry(), editor.IBAddPattern->geometry());
        QCOMPARE(editor.LDeletePattern->geometry(), editor.IBDeletePattern->geometry());
    }

    // The pattern dialog.

    void dialogDefaultsAndTabOrder() {
        TCookieListAddPatternFrm dialog;
        // Two fixed entries, with Whitelist first and selected.
        QCOMPARE(dialog.CBPatternType->count(), 2);
        QCOMPARE(dialog.CBPatternType->itemText(0), QString("Whitelist"));
        QCOMPARE(dialog.CBPatternType->itemText(1), QString("Blacklist"));
        QCOMPARE(dialog.CBPatternType->currentIndex(), 0);
        // The type cannot be typed in.
        QVERIFY(!dialog.CBPatternType->isEditable());
        QCOMPARE(dialog.EPattern->text(), QString());
        // OK is the default button, so Enter in the pattern field accepts.
        QVERIFY(dialog.BOK->isDefault());
        QVERIFY(!dialog.BCancel->isDefault());
        // The minimum and maximum sizes are equal, so the dialog cannot be resized.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());

        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // OK gets the focus on showing, and Tab runs through type, pattern and Cancel back to OK.
        QTRY_COMPARE(QApplication::focusWidget(), dialog.BOK);
        QCOMPARE(TabChain(dialog.BOK),
                 QList<QWidget*>({dialog.CBPatternType, dialog.EPattern, dialog.BCancel}));
    }

    void dialogResults_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("OK button") << "ok" << int(QDialog::Accepted);
        QTest::newRow("Enter in the pattern") << "enter" << int(QDialog::Accepted);
        QTest::newRow("Cancel button") << "cancel" << int(QDialog::Rejected);
        QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
        // Three ways reject: Cancel, Escape and the close box.
        QTest::newRow("close box") << "close" << int(QDialog::Rejected);
    }
    void dialogResults() {
        QFETCH(QString, how);
        QFETCH(int, result);
        TCookieListAddPatternFrm dialog;
        dialog.open();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The opposite result is preset, so only the action under test can set the expected one.
        dialog.setResult(result == QDialog::Accepted ? QDialog::Rejected : QDialog::Accepted);
        if (how == "ok") {
            QTest::mouseClick(dialog.BOK, Qt::LeftButton);
        } else if (how == "enter") {
            dialog.EPattern->setFocus();
            // A character is typed first, so Enter is pressed in a pattern that is not empty.
            QTest::keyClicks(dialog.EPattern, "x");
            QTest::keyClick(dialog.EPattern, Qt::Key_Return);
        } else if (how == "cancel") {
            QTest::mouseClick(dialog.BCancel, Qt::LeftButton);
        } else if (how == "escape") {
            QTest::keyClick(dialog.EPattern, Qt::Key_Escape);
        } else {
            // close() stands in for the title bar's close box.
            dialog.close();
        }
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
    }
};

QTEST_MAIN(SecondaryWindowsTest)
#include "SecondaryWindowsTest.moc"
