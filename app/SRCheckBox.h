#pragma once

#include <QCheckBox>
#include <QPointer>

namespace tarvik {

// The program's check box: caption to the right, transparent, no hover effect. Its change
// signal is QCheckBox::stateChanged, raised on every change of state by the user or the program
// and never when it is set to the state it already has. A box can take the radio style and form
// a group of two with another box.
class TSRCheckBox : public QCheckBox {
    Q_OBJECT
public:
    enum class Style { CheckBox, Radio };

    explicit TSRCheckBox(const QString& text, QWidget* parent = nullptr);

    void SetStyle(Style style);
    Style style() const { return style_; }

    // Joins two boxes into a group: checking one unchecks the other; clicking the checked one
    // does nothing; unchecking one from the program leaves the other as it is.
    static void MakeGroup(TSRCheckBox* first, TSRCheckBox* second);

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void AfterStateChange(int state);

    Style style_ = Style::CheckBox;
    QPointer<TSRCheckBox> partner_;
};

}  // namespace tarvik
