/*
 * Builds the preview window, whose whole client area is one read-only list with single row
 * selection and three columns. ShowRecords empties the list, splits each record at FieldSeparator
 * and adds one row per record, keeping the records' order.
 */
#include "ToDeleteForm.h"

#include <QHeaderView>
#include <QList>
#include <QPalette>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <string>

#include "FormStyle.h"
#include "WindowTranslation.h"

namespace tarvik {

TToDeleteFrm::TToDeleteFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName("ToDeleteFrm");
    setWindowTitle("Tarvik: Cookies to be deleted");
    setFont(FormFont());
    // The client area is 501 by 391, after taking off the frame sizes.
    resize(509 - kFrameWidth, 425 - kFrameHeight);

    CookieList = new QTreeWidget(this);
    CookieList->setObjectName("CookieList");
    CookieList->setRootIsDecorated(false);
    CookieList->setUniformRowHeights(true);
    CookieList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CookieList->setSelectionMode(QAbstractItemView::SingleSelection);
    CookieList->setSelectionBehavior(QAbstractItemView::SelectRows);
    CookieList->setAllColumnsShowFocus(true);
    // With sorting off, the rows stay in the order of the records.
    CookieList->setSortingEnabled(false);
    QPalette listPalette = CookieList->palette();
    listPalette.setColor(QPalette::Base, QColor(206, 206, 206));
    listPalette.setColor(QPalette::Text, Qt::black);
    CookieList->setPalette(listPalette);
    CookieList->setHeaderLabels({"URL", "Name", "Value"});
    CookieList->setColumnWidth(0, 150);
    CookieList->setColumnWidth(1, 150);
    CookieList->setColumnWidth(2, 190);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CookieList);

    // Runs after the header labels are set, so the three column headings are stored as source
    // texts.
    TranslateComponent(this);
}

void TToDeleteFrm::ShowRecords(const TStringList& records) {
    // Clearing first makes each call replace the rows instead of adding to them.
    CookieList->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(records.size()));
    const std::string separator(1, FieldSeparator);
    for (const std::string& record : records) {
        const TStringDynArray fields = Explode(separator, record, 0);
        QStringList columns;
        // Missing fields give empty cells and fields past the third are dropped, so a record of
        // two fields shows an empty Value column.
        for (std::size_t i = 0; i < 3; ++i) {
            columns.append(i < fields.size() ? QString::fromStdString(fields[i]) : QString());
        }
        rows.append(new QTreeWidgetItem(columns));
    }
    // All rows are added in one call once they are built.
    CookieList->addTopLevelItems(rows);
}

}  // namespace tarvik
