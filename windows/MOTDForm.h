#pragma once

#include <QDialog>

#include <string>

class QKeyEvent;
class QPlainTextEdit;
class QPushButton;

namespace tarvik {

// The message window: a block of text from the project server (message of the day, version
// notice, answer to an invitation), always shown as plain text.
class TMOTD : public QDialog {
    Q_OBJECT
public:
    explicit TMOTD(QWidget* parent = nullptr);

    // Replaces the whole text; lines separated by CR LF.
    void SetText(const std::string& text);
    std::string Text() const;

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;     // FormShow: focus on Button1
    void keyPressEvent(QKeyEvent* event) override;  // Escape presses Button1 as well
};

}  // namespace tarvik
