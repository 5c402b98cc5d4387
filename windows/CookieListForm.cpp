#include "CookieListForm.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QList>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <string>

#include "BaseFuncs.h"
#include "DataFolder.h"
#include "ListFiles.h"
#include "WindowTranslation.h"

namespace tarvik {

namespace {

// The designed sizes are outer sizes; the client area is what is left inside a usual frame.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 34;

const QColor kLightGrey(206, 206, 206);

QFont FormFont() {
    QFont font;
    font.setFamilies({"Tahoma", "DejaVu Sans", "sans-serif"});
    font.setPointSize(8);
    return font;
}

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
    const QRect place(x, 5, 169, 49);
    picture->setGeometry(place);
    const QPixmap image(":/images/listbutton.jpg");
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
    caption->setTextFormat(Qt::PlainText);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    caption->setStyleSheet("color: white;");
    caption->setCursor(Qt::PointingHandCursor);
    caption->raise();
}

void AppendRows(QTreeWidget* view, const char* fileName, const QString& source,
                const QString& type) {
    TStringList lines;
    AppendListFile(lines, DataFolder() + fileName);
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(lines.size()));
    int number = 0;
    for (const std::string& line : lines) {
        rows.append(new QTreeWidgetItem(
            {QString::number(++number), source, type, QString::fromStdString(line)}));
    }
    view->addTopLevelItems(rows);
}

}  // namespace

void TClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
    }
    QLabel::mousePressEvent(event);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        pressed_ = false;
    }
    QLabel::mouseReleaseEvent(event);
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

TCookieListFrm::TCookieListFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName("CookieListFrm");
    setWindowTitle("Tarvik: Edit Cookie List");
    setFont(FormFont());
    resize(565 - kFrameWidth, 521 - kFrameHeight);

    QWidget* top = Strip(this, 33);
    CBShowAll = new QCheckBox("Show all patterns (Registry/Marketing-Lists)", top);
    CBShowAll->setObjectName("CBShowAll");
    CBShowAll->move(8, 10);

    LVFileContent = new QTreeWidget(this);
    LVFileContent->setObjectName("LVFileContent");
    LVFileContent->setRootIsDecorated(false);
    LVFileContent->setUniformRowHeights(true);
    LVFileContent->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LVFileContent->setSelectionMode(QAbstractItemView::SingleSelection);
    LVFileContent->setSelectionBehavior(QAbstractItemView::SelectRows);
    LVFileContent->setAllColumnsShowFocus(true);
    LVFileContent->setSortingEnabled(false);
    QPalette listPalette = LVFileContent->palette();
    listPalette.setColor(QPalette::Base, kLightGrey);
    listPalette.setColor(QPalette::Text, Qt::black);
    LVFileContent->setPalette(listPalette);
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
    MakeImageButton(IBAddPattern, LAddPatern, "Add Pattern", 8);
    IBDeletePattern = new TClickLabel(bottom);
    IBDeletePattern->setObjectName("IBDeletePattern");
    LDeletePattern = new TClickLabel(bottom);
    LDeletePattern->setObjectName("LDeletePattern");
    MakeImageButton(IBDeletePattern, LDeletePattern, "Delete Pattern", 384);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(LVFileContent);
    layout->addWidget(bottom);

    TranslateComponent(this);
    CBShowAll->adjustSize();  // to the translated text
}

void TCookieListFrm::RefreshPatternList() {
    LVFileContent->setUpdatesEnabled(false);
    // Redrawing comes back also when a file cannot be read; the error goes on to the caller.
    struct ResumeUpdates {
        QWidget* view;
        ~ResumeUpdates() { view->setUpdatesEnabled(true); }
    } resume{LVFileContent};

    LVFileContent->clear();
    // Source and Type are read back by the commands, so they stay untranslated.
    AppendRows(LVFileContent, "CustomWhitelist.txt", "CustomWhitelist", "Whitelist");
    AppendRows(LVFileContent, "CustomBlacklist.txt", "CustomBlacklist", "Blacklist");
    LVFileContent->setCurrentItem(nullptr);
    LVFileContent->clearSelection();
}

}  // namespace tarvik
