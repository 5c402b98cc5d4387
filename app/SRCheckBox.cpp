/*
 * Draws the box as a check box or, in the radio style, as a radio button from the same state, and
 * keeps a two-box group exclusive: a click on the checked member changes nothing, and the
 * stateChanged slot unchecks the partner once this box becomes checked. partner_ is a QPointer, so
 * a destroyed partner reads as null.
 */
#include "SRCheckBox.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace tarvik {

TSRCheckBox::TSRCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    setAttribute(Qt::WA_Hover, false);
    setAutoFillBackground(false);
    connect(this, &QCheckBox::stateChanged, this, &TSRCheckBox::AfterStateChange);
}

void TSRCheckBox::SetStyle(Style style) {
    style_ = style;
    update();
}

void TSRCheckBox::MakeGroup(TSRCheckBox* first, TSRCheckBox* second) {
    first->partner_ = second;
    second->partner_ = first;
}

void TSRCheckBox::nextCheckState() {
    if (partner_ && isChecked()) {
        return;
    }
    // A grayed box moves to unchecked, not on to checked.
    if (checkState() == Qt::PartiallyChecked) {
        setCheckState(Qt::Unchecked);
        return;
    }
    QCheckBox::nextCheckState();
}

void TSRCheckBox::AfterStateChange(int state) {
    if (state == Qt::Checked && partner_ && partner_->isChecked()) {
        partner_->setChecked(false);
    }
}

void TSRCheckBox::paintEvent(QPaintEvent* event) {
    if (style_ == Style::CheckBox) {
        QCheckBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_RadioButton, option);
}

}  // namespace tarvik
