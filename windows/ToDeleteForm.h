#pragma once

#include <QDialog>

#include "BaseFuncs.h"

class QTreeWidget;

namespace tarvik {

// The preview window: one row per cookie record a sweep would take.
class TToDeleteFrm : public QDialog {
    Q_OBJECT
public:
    explicit TToDeleteFrm(QWidget* parent = nullptr);

    // Replaces the rows: site, name and value of each record, in order.
    void ShowRecords(const TStringList& records);

    QTreeWidget* CookieList = nullptr;
};

}  // namespace tarvik
