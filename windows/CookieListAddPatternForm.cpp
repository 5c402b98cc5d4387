/*
 * Provides the add/edit pattern dialog: a fixed-size layout with a type combo and a pattern field,
 * translated once all its captions exist. While the user types, each pattern is checked, and the
 * matcher's message appears in a red strip above the fields and as tool tips. Nothing is refused,
 * and OK accepts whatever was typed. Callers read CBPatternType's index and EPattern's text after
 * the dialog closes.
 */
#include "CookieListAddPatternForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <string>

#include "PatternCheck.h"

#include "FormStyle.h"
#include "WindowTranslation.h"

namespace tarvik {

TCookieListAddPatternFrm::TCookieListAddPatternFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("CookieListAddPatternFrm");
    setWindowTitle("Add/Edit Pattern");
    setFont(FormFont());
    // The fixed size matches the hard-coded geometry below; the warning strip fits inside it.
    setFixedSize(251, 123);

    // Created in tab order, so that the focus chain starts at BOK as well.
    BOK = new QPushButton("OK", this);
    BOK->setObjectName("BOK");
    BOK->setGeometry(8, 88, 75, 25);
    // As the default button, Enter in the pattern field accepts the dialog.
    BOK->setDefault(true);
    connect(BOK, &QPushButton::clicked, this, &QDialog::accept);

    CBPatternType = new QComboBox(this);
    CBPatternType->setObjectName("CBPatternType");
    CBPatternType->addItems({"Whitelist", "Blacklist"});
    // Only the height follows the style's size hint; the label's height below is read from this
    // field, so the field must be placed first.
    CBPatternType->setGeometry(80, 24, 161, CBPatternType->sizeHint().height());

    EPattern = new QLineEdit(this);
    EPattern->setObjectName("EPattern");
    EPattern->setGeometry(80, 56, 161, EPattern->sizeHint().height());

    BCancel = new QPushButton("Cancel", this);
    BCancel->setObjectName("BCancel");
    BCancel->setGeometry(168, 88, 75, 25);
    connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The captions share their field's height, so that the texts stand on one line.
    auto* typeLabel = new QLabel("Type:", this);
    typeLabel->setObjectName("Label1");
    // Uses the height the combo was just given, so the caption and the combo text share one centre
    // line.
    typeLabel->setGeometry(8, 24, 70, CBPatternType->height());
    typeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* patternLabel = new QLabel("Pattern:", this);
    patternLabel->setObjectName("Label2");
    patternLabel->setGeometry(8, 56, 70, EPattern->height());
    patternLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The free strip above the fields holds the warning, so the dialog keeps its size.
    LPatternProblem = new QLabel(this);
    LPatternProblem->setObjectName("LPatternProblem");
    LPatternProblem->setGeometry(8, 4, 235, 16);
    LPatternProblem->setTextFormat(Qt::PlainText);
    LPatternProblem->setStyleSheet("color: rgb(170, 0, 0);");
    LPatternProblem->hide();
    // Runs on every edit, including programmatic setText and clear calls by the list editor.
    connect(EPattern, &QLineEdit::textChanged, this, &TCookieListAddPatternFrm::ShowPatternProblem);

    setTabOrder(BOK, CBPatternType);
    setTabOrder(CBPatternType, EPattern);
    setTabOrder(EPattern, BCancel);

    // Runs after every caption has been set, so all of them are translated.
    TranslateComponent(this);
}

void TCookieListAddPatternFrm::ShowPatternProblem() {
    const std::string pattern = EPattern->text().toStdString();
    // An empty line harms only as the first line a sweep tries, which the editor's list marks.
    const std::optional<std::string> problem =
        pattern.empty() ? std::nullopt : PatternProblem(pattern);
    // A valid pattern clears the label text, both tool tips and the red border, so nothing remains
    // from an earlier problem.
    if (!problem) {
        LPatternProblem->hide();
        LPatternProblem->clear();
        LPatternProblem->setToolTip(QString());
        EPattern->setToolTip(QString());
        EPattern->setStyleSheet(QString());
        return;
    }
    const QString message = QString::fromStdString(*problem);
    // Shortened to the strip's fixed width so it stays on one line; the full message is in both
    // tool tips.
    LPatternProblem->setText(LPatternProblem->fontMetrics().elidedText(message, Qt::ElideRight,
                                                                       LPatternProblem->width()));
    LPatternProblem->setToolTip(message);
    LPatternProblem->show();
    EPattern->setToolTip(message);
    // The red border marks the field itself as well as showing the text above it.
    EPattern->setStyleSheet("QLineEdit { border: 1px solid rgb(170, 0, 0); }");
}

}  // namespace tarvik
