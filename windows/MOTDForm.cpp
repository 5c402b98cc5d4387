/*
 * Builds the message window: a grey, read-only plain text area above one OK button, which accepts
 * the dialog. SetText turns CR LF into line feeds for the text area, and Text turns them back, so
 * Text returns CR LF lines. The button takes focus each time the window is shown, and Escape
 * presses it too.
 */
#include "MOTDForm.h"

#include <QKeyEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

#include "FormStyle.h"
#include "WindowTranslation.h"

namespace tarvik {

TMOTD::TMOTD(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("MOTD");
    setWindowTitle("Tarvik: Message of the day");
    setFont(FormFont());
    // The designed outer size minus the frame gives a client area of 470 by 189.
    resize(478 - kFrameWidth, 223 - kFrameHeight);

    const QColor darkGrey(91, 91, 91);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, darkGrey);
    setPalette(windowPalette);
    setAutoFillBackground(true);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(8, 8, 457, 137);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, darkGrey);
    // White reads far better than black on this grey (contrast about 7:1 against 3:1).
    memoPalette.setColor(QPalette::Text, Qt::white);
    Memo1->setPalette(memoPalette);
    Memo1->setPlainText("Getting MOTD, please wait...");

    Button1 = new QPushButton("OK", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(8, 160, 113, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    // Runs last so that every text set above, the waiting line included, is stored as a source
    // text.
    TranslateComponent(this);
}

// For example, "a\r\nb" shows as two lines, and Text then gives back "a\r\nb".
void TMOTD::SetText(const std::string& text) {
    // setPlainText: the server's text must never be taken for markup.
    Memo1->setPlainText(QString::fromStdString(text).replace("\r\n", "\n"));
}

std::string TMOTD::Text() const {
    return Memo1->toPlainText().replace('\n', "\r\n").toStdString();
}

void TMOTD::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Button1->setFocus();
}

void TMOTD::keyPressEvent(QKeyEvent* event) {
    // Escape goes through Button1 so that it ends in accept, as the button does, and not in
    // QDialog's own reject.
    if (event->matches(QKeySequence::Cancel)) {
        Button1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace tarvik
