/*
 * Provides the cookie list editor: one tree lists the custom whitelist lines and then the
 * blacklist lines, numbered from 1, and marks lines the pattern matcher rejects. The add, delete
 * and double-click-edit commands each reread the affected file, find the row's line, write the
 * file back and rebuild the whole view through RefreshPatternList. Commands run inside RunCommand,
 * so a std::exception becomes an error message through showError. TClickLabel turns a left press
 * and release inside the label into clicked(), which drives the two image buttons. The add and
 * edit commands do nothing while patternDialog_ is null.
 */
#include "CookieListForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>

#include "BaseFuncs.h"
#include "CookieListAddPatternForm.h"
#include "DataFolder.h"
#include "FormStyle.h"
#include "ListFiles.h"
#include "PatternCheck.h"
#include "WindowTranslation.h"

namespace tarvik {

namespace {

const QColor kLightGrey(206, 206, 206);

// Builds a fixed-height bar that fills its background with light grey.
QWidget* Strip(QWidget* parent, int height) {
    auto* strip = new QWidget(parent);
    strip->setFixedHeight(height);
    QPalette stripPalette = strip->palette();
    stripPalette.setColor(QPalette::Window, kLightGrey);
    strip->setPalette(stripPalette);
    strip->setAutoFillBackground(true);
    return strip;
}

// The picture comes from the program's resources, which only the window program carries.
void MakeImageButton(TClickLabel* picture, TClickLabel* caption, const QString& text, int x) {
    // The picture and the caption share this rectangle; the caption is raised above the picture,
    // and both are connected, so a click on either one runs the command.
    const QRect place(x, 5, 169, 49);
    picture->setGeometry(place);
    const QPixmap image(":/images/listbutton.jpg");
    // Without the resource image, a coloured rounded box stands in for the picture.
    if (!image.isNull()) {
        picture->setPixmap(image);
        picture->setScaledContents(true);
    } else {
        picture->setStyleSheet(
            "background-color: rgb(64, 96, 140); border: 1px solid rgb(40, 64, 100);"
            " border-radius: 4px;");
    }
    picture->setCursor(Qt::PointingHandCursor);

    caption->setText(text);
    caption->setGeometry(place);
    caption->setAlignment(Qt::AlignCenter);
    // Plain text, so a translated caption is never read as rich text.
    caption->setTextFormat(Qt::PlainText);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->setStyleSheet("color: white;");
    caption->setCursor(Qt::PointingHandCursor);
    caption->raise();
}

// Column 1 (Source) is only shown; the commands read the Number, Type and Pattern columns.
constexpr int kNumberColumn = 0;
constexpr int kTypeColumn = 2;
constexpr int kPatternColumn = 3;
// The line's bytes as read, so that a command finds the line even where the shown text differs.
constexpr int kLineRole = Qt::UserRole;

const QColor kFaultyText(170, 0, 0);

// true selects the custom whitelist file and false the custom blacklist file.
std::string ListPath(bool whitelist) {
    return DataFolder() + (whitelist ? "CustomWhitelist.txt" : "CustomBlacklist.txt");
}

TStringList ReadList(const std::string& path) {
    TStringList lines;
    AppendListFile(lines, path);
    return lines;
}

// `firstTried`: the list's first line is the first pattern a sweep tries, so an empty one there
// fails every verdict; elsewhere the sweep passes over empty lines.
void AppendRows(QTreeWidget* view, const TStringList& lines, const QString& source,
                const QString& type, bool firstTried) {
    // The rows are collected first and added in one call instead of one by one.
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(lines.size()));
    // Starts at 0 and is incremented before use, so rows are numbered from 1, matching the number
    // - 1 index FindRowLine uses.
    int number = 0;
    for (const std::string& line : lines) {
        auto* row = new QTreeWidgetItem(
            {QString::number(++number), source, type, QString::fromStdString(line)});
        row->setData(kPatternColumn, kLineRole, QByteArray::fromStdString(line));
        // Non-empty lines are always checked, and an empty line only when it is the first tried.
        // E.g. with an empty whitelist, a blacklist of ["", "a"] gets its empty first row checked;
        // with a non-empty whitelist, that empty line is skipped.
        const std::optional<std::string> problem =
            (!line.empty() || (firstTried && number == 1)) ? PatternProblem(line) : std::nullopt;
        if (problem) {
            row->setIcon(kPatternColumn, view->style()->standardIcon(QStyle::SP_MessageBoxWarning));
            row->setForeground(kPatternColumn, kFaultyText);
            // The message goes on every column so that hovering anywhere on the row shows it.
            for (int column = 0; column < view->columnCount(); ++column) {
                row->setToolTip(column, QString::fromStdString(*problem));
            }
        }
        rows.append(row);
    }
    view->addTopLevelItems(rows);
}

// What a command needs of a row: its list, its line number and its text.
struct RowLine {
    bool whitelist = true;
    int number = 0;
    std::string text;
};

RowLine ReadRow(const QTreeWidgetItem& row) {
    // The list is recognised by the untranslated Type text, and the line text comes from the
    // stored bytes, not from the shown text.
    return {row.text(kTypeColumn) == QLatin1String("Whitelist"), row.text(kNumberColumn).toInt(),
            row.data(kPatternColumn, kLineRole).toByteArray().toStdString()};
}

// The row's own line while it still holds the row's text, so that of two lines differing only in
// case the chosen one is changed; after an outside change the first line equal without regard to
// case.
std::optional<std::size_t> FindRowLine(const TStringList& lines, const RowLine& row) {
    if (row.number >= 1 && static_cast<std::size_t>(row.number) <= lines.size() &&
        lines[static_cast<std::size_t>(row.number) - 1] == row.text) {
        return static_cast<std::size_t>(row.number) - 1;
    }
    const QString text = QString::fromStdString(row.text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (QString::compare(QString::fromStdString(lines[i]), text, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return std::nullopt;
}

// Converts an index to the signed type used for iterator arithmetic in erase.
std::ptrdiff_t Offset(std::size_t index) {
    return static_cast<std::ptrdiff_t>(index);
}

}  // namespace

void TClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Only a left press arms the label; other buttons leave the state unchanged.
        pressed_ = true;
    }
    QLabel::mousePressEvent(event);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs an armed left press and a release inside the label, so pressing and then
    // dragging out cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
    }
    QLabel::mouseReleaseEvent(event);
    // Emitted after the base handler has finished with the event.
    if (click) {
        emit clicked();
    }
}

void TClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    QLabel::mouseDoubleClickEvent(event);  // takes it for a press, too
    // The release that follows a double-click is no click of its own.
    pressed_ = false;
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
}

// The window can be resized and maximised; the layout below lets the list take any extra height.
TCookieListFrm::TCookieListFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName("CookieListFrm");
    setWindowTitle("Tarvik: Edit Cookie List");
    setFont(FormFont());
    // The frame constants are subtracted so the whole window, frame included, gets the intended
    // outer size.
    resize(565 - kFrameWidth, 521 - kFrameHeight);

    QWidget* top = Strip(this, 33);
    CBShowAll = new QCheckBox("Show all patterns (Registry/Marketing-Lists)", top);
    CBShowAll->setObjectName("CBShowAll");
    CBShowAll->move(8, 10);

    LVFileContent = new QTreeWidget(this);
    LVFileContent->setObjectName("LVFileContent");
    LVFileContent->setRootIsDecorated(false);
    LVFileContent->setUniformRowHeights(true);
    // Rows are read-only and only one can be selected, so each command works on exactly one row.
    LVFileContent->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LVFileContent->setSelectionMode(QAbstractItemView::SingleSelection);
    LVFileContent->setSelectionBehavior(QAbstractItemView::SelectRows);
    LVFileContent->setAllColumnsShowFocus(true);
    // Sorting stays off, so row order follows file order and matches the shown numbers.
    LVFileContent->setSortingEnabled(false);
    QPalette listPalette = LVFileContent->palette();
    listPalette.setColor(QPalette::Base, kLightGrey);
    listPalette.setColor(QPalette::Text, Qt::black);
    LVFileContent->setPalette(listPalette);
    // These headings are designed texts and are translated by TranslateComponent below.
    LVFileContent->setHeaderLabels({"Number", "Source", "Type", "Pattern"});
    LVFileContent->setColumnWidth(0, 50);
    LVFileContent->setColumnWidth(1, 100);
    LVFileContent->setColumnWidth(2, 100);
    LVFileContent->setColumnWidth(3, 300);

    QWidget* bottom = Strip(this, 54);
    IBAddPattern = new TClickLabel(bottom);
    IBAddPattern->setObjectName("IBAddPattern");
    LAddPatern = new TClickLabel(bottom);
    LAddPatern->setObjectName("LAddPatern");
    // The add button sits at the left edge and the delete button at x 384 of the bottom strip.
    MakeImageButton(IBAddPattern, LAddPatern, "Add Pattern", 8);
    IBDeletePattern = new TClickLabel(bottom);
    IBDeletePattern->setObjectName("IBDeletePattern");
    LDeletePattern = new TClickLabel(bottom);
    LDeletePattern->setObjectName("LDeletePattern");
    MakeImageButton(IBDeletePattern, LDeletePattern, "Delete Pattern", 384);

    // No margins or spacing, so the strips touch the window edges and the list fills the height
    // between them.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(LVFileContent);
    layout->addWidget(bottom);

    TranslateComponent(this);
    // The check box is sized only after translation, because the translated text can be longer.
    CBShowAll->adjustSize();  // to the translated text

    // Shows a command's error in a critical message box parented to this window.
    showError = [this](const std::string& message) {
        QMessageBox::critical(this, QStringLiteral("The Tarvik Project"),
                              QString::fromStdString(message));
    };
    // Only clicked(): a double-click reports one clicked() of its own, so the command runs once.
    connect(IBAddPattern, &TClickLabel::clicked, this, &TCookieListFrm::LAddPaternClick);
    connect(LAddPatern, &TClickLabel::clicked, this, &TCookieListFrm::LAddPaternClick);
    connect(IBDeletePattern, &TClickLabel::clicked, this, &TCookieListFrm::LDeletePatternClick);
    connect(LDeletePattern, &TClickLabel::clicked, this, &TCookieListFrm::LDeletePatternClick);
    // A double-click on a row opens it for editing.
    connect(LVFileContent, &QTreeWidget::itemDoubleClicked, this,
            &TCookieListFrm::LVFileContentDblClick);
}

void TCookieListFrm::RefreshPatternList() {
    // Redrawing is off while the view is rebuilt; the guard's destructor turns it back on on every
    // exit path.
    LVFileContent->setUpdatesEnabled(false);
    // Redrawing comes back also when a file cannot be read; the error goes on to the caller.
    struct ResumeUpdates {
        QWidget* view;
        ~ResumeUpdates() { view->setUpdatesEnabled(true); }
    } resume{LVFileContent};

    LVFileContent->clear();
    // Source and Type are read back by the commands, so they stay untranslated.
    const TStringList whitelist = ReadList(ListPath(true));
    // The whitelist is read first so that the blacklist knows whether its first line is the first
    // one tried.
    AppendRows(LVFileContent, whitelist, "CustomWhitelist", "Whitelist", true);
    AppendRows(LVFileContent, ReadList(ListPath(false)), "CustomBlacklist", "Blacklist",
               whitelist.empty());
    // The refresh leaves no current or selected row; the commands choose one afterwards where they
    // need it.
    LVFileContent->setCurrentItem(nullptr);
    LVFileContent->clearSelection();
}

// Only std::exception is caught; any other exception goes on to the caller.
void TCookieListFrm::RunCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& error) {
        showError(error.what());
    }
}

// The index is clamped to the last row, e.g. after deleting row index 4 of 5 it selects index 3.
// With no rows, only focus moves to the list.
void TCookieListFrm::SelectRowAt(int index) {
    const int count = LVFileContent->topLevelItemCount();
    if (count > 0) {
        LVFileContent->setCurrentItem(LVFileContent->topLevelItem(std::min(index, count - 1)));
    }
    LVFileContent->setFocus();
}

void TCookieListFrm::LAddPaternClick() {
    if (patternDialog_ == nullptr) {
        return;
    }
    // The dialog is reset to whitelist and an empty field each time, so nothing from an earlier
    // edit carries over.
    RunCommand([this] {
        patternDialog_->CBPatternType->setCurrentIndex(0);
        patternDialog_->EPattern->clear();
        if (execDialog(patternDialog_) != QDialog::Accepted) {
            return;
        }
        // Combo index 0 is the whitelist.
        const std::string path = ListPath(patternDialog_->CBPatternType->currentIndex() == 0);
        TStringList lines = ReadList(path);
        // The text is appended as typed, even when empty or flagged by the checker.
        lines.push_back(patternDialog_->EPattern->text().toStdString());
        WriteListFile(path, lines);
        RefreshPatternList();
    });
}

void TCookieListFrm::LDeletePatternClick() {
    const QList<QTreeWidgetItem*> selected = LVFileContent->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    // `selected` is taken by reference, which holds because RunCommand calls the lambda before
    // returning.
    RunCommand([this, &selected] {
        // The index and row data are read before the refresh clears the view and its items.
        const int index = LVFileContent->indexOfTopLevelItem(selected.front());
        const RowLine row = ReadRow(*selected.front());
        const std::string path = ListPath(row.whitelist);
        TStringList lines = ReadList(path);
        const std::optional<std::size_t> at = FindRowLine(lines, row);
        // A line that can no longer be found leaves the file and the view untouched.
        if (!at) {
            return;
        }
        lines.erase(lines.begin() + Offset(*at));
        WriteListFile(path, lines);
        RefreshPatternList();
        // Selecting the same index puts the following row, or the new last row, under the cursor.
        SelectRowAt(index);
    });
}

void TCookieListFrm::LVFileContentDblClick() {
    const QList<QTreeWidgetItem*> selected = LVFileContent->selectedItems();
    if (selected.isEmpty() || patternDialog_ == nullptr) {
        return;
    }
    RunCommand([this, &selected] {
        const int index = LVFileContent->indexOfTopLevelItem(selected.front());
        const RowLine row = ReadRow(*selected.front());
        // The dialog is filled from the row, so unchanged values write back the same line.
        patternDialog_->CBPatternType->setCurrentIndex(row.whitelist ? 0 : 1);
        patternDialog_->EPattern->setText(QString::fromStdString(row.text));
        if (execDialog(patternDialog_) != QDialog::Accepted) {
            return;
        }
        const bool toWhitelist = patternDialog_->CBPatternType->currentIndex() == 0;
        const std::string text = patternDialog_->EPattern->text().toStdString();
        const std::string ownPath = ListPath(row.whitelist);
        TStringList own = ReadList(ownPath);
        const std::optional<std::size_t> at = FindRowLine(own, row);
        // Within one list, the line is replaced in place; if it has gone, the new text is appended
        // instead.
        if (toWhitelist == row.whitelist) {
            if (at) {
                own[*at] = text;
            } else {
                own.push_back(text);  // the line went meanwhile
            }
            WriteListFile(ownPath, own);
        } else {
            // A changed type moves the entry. The other list is written first, so that a failure
            // leaves the pattern in both lists rather than in none.
            const std::string otherPath = ListPath(toWhitelist);
            TStringList other = ReadList(otherPath);
            other.push_back(text);
            WriteListFile(otherPath, other);
            // If the old line was not found, only the append to the other list takes place.
            if (at) {
                own.erase(own.begin() + Offset(*at));
                WriteListFile(ownPath, own);
            }
        }
        RefreshPatternList();
        // After a move the list may be shorter than the old index; then only the focus returns to
        // the list.
        if (index < LVFileContent->topLevelItemCount()) {
            SelectRowAt(index);
        } else {
            LVFileContent->setFocus();
        }
    });
}

}  // namespace tarvik
