/*
 * Drives the cookie list editor without showing its pattern dialog. The Editor helper replaces the
 * dialog's execution and the error display with hooks. Each test writes the custom list files,
 * issues add, edit and delete commands, and compares the files byte for byte and the rows shown.
 * Rows list the whitelist before the blacklist, and each list is numbered from 1.
 */
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "CookieListAddPatternForm.h"
#include "CookieListForm.h"
#include "DataFolder.h"
#include "support/DataFolderFixture.h"
#include "support/TempDir.h"

using namespace tarvik;
using tarvik::test::Exists;
using tarvik::test::ReadFile;
using tarvik::test::ScopedEnv;
using tarvik::test::TempDir;
using tarvik::test::WriteFile;

namespace {

constexpr const char* kWhite = "CustomWhitelist.txt";
constexpr const char* kBlack = "CustomBlacklist.txt";

using test::DataFolderFixture;

// The editor with its dialog, answered through the hooks; errors are collected, not shown.
class Editor {
public:
    // Answering Rejected by default keeps any unplanned dialog from writing. The first refresh
    // fills the rows from files the test has already written.
    Editor() {
        frm.SetPatternDialog(&dialog);
        frm.showError = [this](const std::string& message) {
            errors.append(QString::fromStdString(message));
        };
        Answer(QDialog::Rejected);
        frm.RefreshPatternList();
    }

    // The next dialogs end with `result` after the user chose `type` and typed `text`; what
    // the command had preset is kept.
    void Answer(int result, int type = 0, const QString& text = {}) {
        // Counts the call and records what the command preset before overwriting it, so tests can
        // check both the preset and the outcome; the lambda only returns result and does not run
        // the dialog.
        frm.execDialog = [this, result, type, text](QDialog* shownDialog) {
            ++shown;
            lastShown = shownDialog;
            presetType = dialog.CBPatternType->currentIndex();
            presetText = dialog.EPattern->text();
            dialog.CBPatternType->setCurrentIndex(type);
            dialog.EPattern->setText(text);
            return result;
        };
    }
    void Select(int row) {
        frm.LVFileContent->setCurrentItem(frm.LVFileContent->topLevelItem(row));
    }
    int Selected() const {
        const QList<QTreeWidgetItem*> items = frm.LVFileContent->selectedItems();
        // -1 stands for no selection; otherwise this is the index of the first selected top-level
        // row.
        return items.isEmpty() ? -1 : frm.LVFileContent->indexOfTopLevelItem(items.front());
    }
    QStringList Patterns() const {
        QStringList patterns;
        for (int r = 0; r < frm.LVFileContent->topLevelItemCount(); ++r) {
            const QTreeWidgetItem* row = frm.LVFileContent->topLevelItem(r);
            // Columns 0, 2 and 3 give number, type and pattern, for example "2:Whitelist: y ".
            patterns.append(row->text(0) + ":" + row->text(2) + ":" + row->text(3));
        }
        return patterns;
    }
    // A row counts as marked when column 3 carries an icon.
    bool Marked(int row) const { return !frm.LVFileContent->topLevelItem(row)->icon(3).isNull(); }

    TCookieListFrm frm;
    TCookieListAddPatternFrm dialog;
    QStringList errors;
    int shown = 0;
    QDialog* lastShown = nullptr;
    int presetType = -1;
    QString presetText;
};

}  // namespace

// Each slot builds its own fixture and editor, so no file or row outlives a test.
class CookieListEditorTest : public QObject {
    Q_OBJECT

private slots:
    void addWritesTheChosenListAndResetsTheDialog() {
        DataFolderFixture folder;
        Editor editor;
        QVERIFY(editor.Patterns().isEmpty());

        // The leftovers in the dialog show that adding presets Whitelist and an empty text.
        editor.dialog.CBPatternType->setCurrentIndex(1);
        editor.dialog.EPattern->setText("left over");
        editor.Answer(QDialog::Accepted, 0, "x");
        editor.frm.LAddPaternClick();
        QCOMPARE(editor.lastShown, &editor.dialog);
        QCOMPARE(editor.presetType, 0);
        QCOMPARE(editor.presetText, QString());
        // A missing list file is created, and each line ends in CR LF.
        QCOMPARE(folder.Read(kWhite), "x\r\n");
        QCOMPARE(editor.Patterns(), QStringList({"1:Whitelist:x"}));
        QCOMPARE(editor.Selected(), -1);

        // Taken exactly as typed: an empty text and spaces too.
        editor.Answer(QDialog::Accepted, 1, "");
        editor.frm.LAddPaternClick();
        editor.Answer(QDialog::Accepted, 0, " y ");
        editor.frm.LAddPaternClick();
        QCOMPARE(folder.Read(kWhite), "x\r\n y \r\n");
        // The empty pattern still takes a whole line.
        QCOMPARE(folder.Read(kBlack), "\r\n");
        QCOMPARE(editor.Patterns(),
                 QStringList({"1:Whitelist:x", "2:Whitelist: y ", "1:Blacklist:"}));
        QVERIFY(editor.errors.isEmpty());
    }

    void cancelWritesNothing() {
        DataFolderFixture folder;
        folder.Write(kBlack, "a\n");  // not rewritten to CR LF either
        Editor editor;
        editor.Select(0);
        // Add and edit are each answered Rejected for both types: four dialogs, and none of them
        // writes.
        for (int type : {0, 1}) {
            editor.Answer(QDialog::Rejected, type, "new");
            editor.frm.LAddPaternClick();
            editor.frm.LVFileContentDblClick();
        }
        QCOMPARE(editor.shown, 4);
        // Not even an empty whitelist file appears.
        QVERIFY(!Exists(DataFolder() + kWhite));
        QCOMPARE(folder.Read(kBlack), "a\n");
        // Cancelling keeps the selection.
        QCOMPARE(editor.Selected(), 0);
    }

    void deleteSelectsTheRowThatTookItsPlace() {
        DataFolderFixture folder;
        folder.Write(kWhite, "a\r\nb\r\nc\r\n");
        Editor editor;
        editor.frm.LDeletePatternClick();  // no selection: nothing
        QCOMPARE(editor.Patterns().size(), 3);

        editor.Select(1);
        editor.frm.LDeletePatternClick();
        QCOMPARE(folder.Read(kWhite), "a\r\nc\r\n");
        QCOMPARE(editor.Patterns(), QStringList({"1:Whitelist:a", "2:Whitelist:c"}));
        // Row 1 now holds c, which moved up into the deleted row's place.
        QCOMPARE(editor.Selected(), 1);

        editor.frm.LDeletePatternClick();  // the last row: the new last row is selected
        QCOMPARE(editor.Patterns(), QStringList({"1:Whitelist:a"}));
        QCOMPARE(editor.Selected(), 0);

        editor.frm.LDeletePatternClick();
        // Deleting the last line leaves an empty file rather than removing it.
        QCOMPARE(folder.Read(kWhite), "");
        QVERIFY(editor.Patterns().isEmpty());
        QCOMPARE(editor.Selected(), -1);
        // Delete asks nothing; no dialog was shown.
        QCOMPARE(editor.shown, 0);
    }

    void deleteFindsTheRowsLine() {
        DataFolderFixture folder;
        folder.Write(kWhite, "Ads\r\nads\r\n");
        Editor editor;
        editor.Select(1);
        editor.frm.LDeletePatternClick();
        // Row 1 removes the second line, even though the first line equals it without regard to
        // case.
        QCOMPARE(folder.Read(kWhite), "Ads\r\n");

        // Once the row's line no longer holds its text, the first line equal without regard to
        // case goes.
        folder.Write(kWhite, "Ads\r\nads\r\n");
        editor.frm.RefreshPatternList();
        editor.Select(1);
        folder.Write(kWhite, "ADS\r\nX\r\nads\r\n");
        editor.frm.LDeletePatternClick();
        QCOMPARE(folder.Read(kWhite), "X\r\nads\r\n");
        QCOMPARE(editor.Patterns(), QStringList({"1:Whitelist:X", "2:Whitelist:ads"}));
    }

    void deleteOfALineRemovedByHandChangesNothing() {
        DataFolderFixture folder;
        folder.Write(kBlack, "a\r\nb\r\n");
        Editor editor;
        editor.Select(1);
        // The file changes behind the editor and no longer holds b.
        folder.Write(kBlack, "a\n");
        editor.frm.LDeletePatternClick();
        QCOMPARE(folder.Read(kBlack), "a\n");
        // Nothing is written, the LF ending survives, and the stale rows stay as they were.
        QCOMPARE(editor.Patterns(), QStringList({"1:Blacklist:a", "2:Blacklist:b"}));
        QCOMPARE(editor.Selected(), 1);
    }

    void editReplacesTheLineInPlace() {
        DataFolderFixture folder;
        folder.Write(kWhite, "w\r\n");
        folder.Write(kBlack, "a\r\nb\r\nc\r\n");
        Editor editor;
        // Row 2 is the blacklist's second line, because the single whitelist row comes first.
        editor.Select(2);
        editor.Answer(QDialog::Accepted, 1, "B2");
        editor.frm.LVFileContentDblClick();
        QCOMPARE(editor.presetType, 1);
        QCOMPARE(editor.presetText, QString("b"));
        QCOMPARE(folder.Read(kBlack), "a\r\nB2\r\nc\r\n");
        QCOMPARE(editor.Patterns(), QStringList({"1:Whitelist:w", "1:Blacklist:a", "2:Blacklist:B2",
                                                 "3:Blacklist:c"}));
        QCOMPARE(editor.Selected(), 2);

        // The line went meanwhile: the new text is appended.
        folder.Write(kBlack, "a\r\nc\r\n");
        editor.Answer(QDialog::Accepted, 1, "");
        editor.frm.LVFileContentDblClick();
        // The empty new text still adds a CR LF line, and the whitelist is left alone.
        QCOMPARE(folder.Read(kBlack), "a\r\nc\r\n\r\n");
        QCOMPARE(folder.Read(kWhite), "w\r\n");
    }

    void editWithAnotherTypeMovesTheEntry() {
        DataFolderFixture folder;
        folder.Write(kWhite, "a\r\nb\r\n");
        folder.Write(kBlack, "c\r\n");
        Editor editor;
        editor.Select(0);
        editor.Answer(QDialog::Accepted, 1, "a2");
        // Changing the type removes the line from the whitelist and appends the new text to the
        // blacklist.
        editor.frm.LVFileContentDblClick();
        QCOMPARE(editor.presetType, 0);
        QCOMPARE(folder.Read(kWhite), "b\r\n");
        QCOMPARE(folder.Read(kBlack), "c\r\na2\r\n");
        QCOMPARE(editor.Patterns(),
                 QStringList({"1:Whitelist:b", "1:Blacklist:c", "2:Blacklist:a2"}));
    }

    // Two ways to make writing the blacklist fail.
    void failuresAreReportedAndLeaveTheView_data() {
        QTest::addColumn<bool>("folderGone");
        QTest::newRow("list file is a folder") << false;
        QTest::newRow("data folder gone") << true;
    }
    void failuresAreReportedAndLeaveTheView() {
        QFETCH(bool, folderGone);
        DataFolderFixture folder;
        folder.Write(kWhite, "a\r\n");
        Editor editor;
        if (folderGone) {
            std::filesystem::remove_all(DataFolder());
        } else {
            // A folder under the list file's name makes writing that file fail.
            std::filesystem::create_directory(DataFolder() + kBlack);
        }
        editor.Answer(QDialog::Accepted, 1, "x");
        editor.frm.LAddPaternClick();
        // Exactly one error is reported, and the rows keep their state from before the command.
        QCOMPARE(editor.errors.size(), 1);
        QVERIFY(!editor.errors.front().isEmpty());
        QCOMPARE(editor.Patterns(), QStringList({"1:Whitelist:a"}));
        // The failed add recreates neither the data folder nor a blacklist file.
        QCOMPARE(Exists(DataFolder() + kBlack), !folderGone);
    }

    void buttonsRunTheirCommandOncePerPress() {
        DataFolderFixture folder;
        folder.Write(kWhite, "a\r\nb\r\n");
        Editor editor;
        editor.frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor.frm));
        // Clicking the caption runs add once.
        QTest::mouseClick(editor.frm.LAddPatern, Qt::LeftButton);
        QCOMPARE(editor.shown, 1);
        // A double-click as the system delivers it opens the dialog once more, not twice.
        QTest::mouseClick(editor.frm.IBAddPattern, Qt::LeftButton);
        QTest::mouseDClick(editor.frm.IBAddPattern, Qt::LeftButton);
        QTest::mouseRelease(editor.frm.IBAddPattern, Qt::LeftButton);
        QCOMPARE(editor.shown, 2);

        editor.Select(0);
        QTest::mouseClick(editor.frm.IBDeletePattern, Qt::LeftButton);
        QCOMPARE(folder.Read(kWhite), "b\r\n");
        // After a delete the focus returns to the list.
        QTRY_VERIFY(editor.frm.LVFileContent->hasFocus());

        QWidget* viewport = editor.frm.LVFileContent->viewport();
        const QPoint row =
            editor.frm.LVFileContent->visualItemRect(editor.frm.LVFileContent->topLevelItem(0))
                .center();
        // A single click on a row opens nothing; the double-click that follows opens the edit
        // dialog preset with the row's pattern.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, row);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, row);
        QCOMPARE(editor.shown, 3);
        QCOMPARE(editor.presetText, QString("b"));
    }

    void unusablePatternsAreMarked_data() {
        QTest::addColumn<QByteArray>("whitelist");
        QTest::addColumn<QByteArray>("blacklist");
        QTest::addColumn<QList<int>>("marked");
        QTest::newRow("faulty patterns")
            << QByteArray("(\r\nok\r\n") << QByteArray("a[\r\n") << QList<int>({0, 2});
        QTest::newRow("empty first whitelist line")
            << QByteArray("\r\nok\r\n\r\n") << QByteArray("\r\n") << QList<int>({0});
        QTest::newRow("empty first blacklist line, no whitelist")
            << QByteArray("") << QByteArray("\r\n\r\n") << QList<int>({0});
    }
    void unusablePatternsAreMarked() {
        QFETCH(QByteArray, whitelist);
        QFETCH(QByteArray, blacklist);
        QFETCH(QList<int>, marked);
        DataFolderFixture folder;
        folder.Write(kWhite, whitelist.toStdString());
        folder.Write(kBlack, blacklist.toStdString());
        Editor editor;
        for (int r = 0; r < editor.frm.LVFileContent->topLevelItemCount(); ++r) {
            const QTreeWidgetItem* row = editor.frm.LVFileContent->topLevelItem(r);
            QCOMPARE(editor.Marked(r), marked.contains(r));
            const QString tip = row->toolTip(3);
            if (!marked.contains(r)) {
                QVERIFY(tip.isEmpty());
            } else if (row->text(3).isEmpty()) {
                QCOMPARE(tip, QString("No expression is set"));
            } else {
                // A faulty pattern's tip ends in a position in parentheses, and column 0 repeats
                // the same tip.
                QVERIFY2(tip.contains(" (pos ") && tip.endsWith(")"), qPrintable(tip));
                QCOMPARE(row->toolTip(0), tip);
            }
        }
    }

    void dialogWarnsOfAFaultyPatternAsTyped() {
        TCookieListAddPatternFrm dialog;
        QVERIFY(dialog.LPatternProblem->isHidden());
        dialog.EPattern->setText("(");
        // The warning appears as the text is set, without pressing OK.
        QVERIFY(!dialog.LPatternProblem->isHidden());
        QVERIFY(dialog.LPatternProblem->toolTip().endsWith(")"));
        QVERIFY(!dialog.LPatternProblem->text().isEmpty());
        dialog.EPattern->setText("a");
        QVERIFY(dialog.LPatternProblem->isHidden());
        QVERIFY(dialog.EPattern->toolTip().isEmpty());
        dialog.EPattern->setText("");
        QVERIFY(dialog.LPatternProblem->isHidden());
        // The dialog keeps its fixed size.
        QCOMPARE(dialog.size(), QSize(251, 123));
    }
};

QTEST_MAIN(CookieListEditorTest)
#include "CookieListEditorTest.moc"
