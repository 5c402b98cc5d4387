#pragma once

#include <QDialog>
#include <QLabel>

#include <functional>
#include <string>

class QCheckBox;
class QMouseEvent;
class QTreeWidget;

namespace tarvik {

class TCookieListAddPatternFrm;

// A picture or caption that acts as a button. A double-click reports clicked() for its first
// press and doubleClicked() for its second, so a command bound to both runs once per press.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

// The editor of the user's own whitelist and blacklist.
class TCookieListFrm : public QDialog {
    Q_OBJECT
public:
    explicit TCookieListFrm(QWidget* parent = nullptr);

    // The dialog the add and edit commands use; set once both windows exist.
    void SetPatternDialog(TCookieListAddPatternFrm* dialog) { patternDialog_ = dialog; }
    // Refills the rows from the two list files in DataFolder. A row whose pattern a sweep could
    // not use carries a warning icon and the matcher's message as its tool tip.
    void RefreshPatternList();

    // Shows the pattern dialog modally and returns its result; tests answer it instead.
    std::function<int(QDialog*)> execDialog = [](QDialog* dialog) { return dialog->exec(); };
    // Reports a command's failure; slots must not let exceptions reach the event loop.
    std::function<void(const std::string&)> showError;

    QCheckBox* CBShowAll = nullptr;
    QTreeWidget* LVFileContent = nullptr;
    // The two image buttons and the captions on top of them; each reports clicks of its own.
    TClickLabel* IBAddPattern = nullptr;
    TClickLabel* LAddPatern = nullptr;
    TClickLabel* IBDeletePattern = nullptr;
    TClickLabel* LDeletePattern = nullptr;

public slots:
    void LAddPaternClick();
    void LDeletePatternClick();
    void LVFileContentDblClick();

private:
    // Runs a command and reports its failure through showError.
    void RunCommand(const std::function<void()>& command);
    // Selects the row at `index`, or the last row when there are fewer, and focuses the list.
    void SelectRowAt(int index);

    TCookieListAddPatternFrm* patternDialog_ = nullptr;
};

}  // namespace tarvik
