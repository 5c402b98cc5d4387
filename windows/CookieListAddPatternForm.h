#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tarvik {

// The add/edit dialog of the list editor: a type (0 whitelist, 1 blacklist) and a pattern.
class TCookieListAddPatternFrm : public QDialog {
    Q_OBJECT
public:
    explicit TCookieListAddPatternFrm(QWidget* parent = nullptr);

    QComboBox* CBPatternType = nullptr;
    QLineEdit* EPattern = nullptr;
    QPushButton* BOK = nullptr;
    QPushButton* BCancel = nullptr;
};

}  // namespace tarvik
