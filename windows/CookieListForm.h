#pragma once

#include <QDialog>

class QCheckBox;
class QTreeWidget;

namespace tarvik {

class TCookieListAddPatternFrm;

// The editor of the user's own whitelist and blacklist.
class TCookieListFrm : public QDialog {
    Q_OBJECT
public:
    explicit TCookieListFrm(QWidget* parent = nullptr);

    // The dialog the add and edit commands use; set once both windows exist.
    void SetPatternDialog(TCookieListAddPatternFrm* dialog) { patternDialog_ = dialog; }
    // Refills the rows from the two list files in DataFolder.
    void RefreshPatternList();

    QCheckBox* CBShowAll = nullptr;
    QTreeWidget* LVFileContent = nullptr;

private:
    TCookieListAddPatternFrm* patternDialog_ = nullptr;
};

}  // namespace tarvik
