#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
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
    // The matcher's message for a pattern that does not compile, shortened to one line (the
    // whole message is its tool tip); hidden otherwise. It refuses nothing.
    QLabel* LPatternProblem = nullptr;

private:
    void ShowPatternProblem();
};

}  // namespace tarvik
