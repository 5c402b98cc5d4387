#pragma once

#include <QLabel>

#include <string>

namespace tarvik {

// A picture that tells when the mouse enters and leaves it and when it is clicked.
class THighlightImage : public QLabel {
    Q_OBJECT
public:
    explicit THighlightImage(QWidget* parent = nullptr);

    // The index of the page a tab image switches to.
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // The lower-case name of the built-in picture shown last ("cookiesover"), "" before any.
    const std::string& pictureName() const { return pictureName_; }
    void SetPictureName(std::string name) { pictureName_ = std::move(name); }

signals:
    void OnMouseEnter(THighlightImage* sender);
    void OnMouseLeave(THighlightImage* sender);
    void clicked();
    void doubleClicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int tag_ = 0;
    std::string pictureName_;
    bool pressed_ = false;
};

// A label that acts on the mouse like a link: clicks and the pointer's moves and departure are
// reported only over its text, so a label wider than its text is no larger target than the text.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

    // For the captions laid over picture buttons: the whole label is the target.
    void SetWholeAreaActive(bool whole);

    // True when `pos` (in the label's coordinates) is part of the target.
    bool IsOverTarget(const QPoint& pos) const;

signals:
    void clicked();
    void doubleClicked();
    void mouseMoved(TLinkLabel* sender);
    void mouseLeft(TLinkLabel* sender);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void SetHovering(bool hovering);

    bool wholeArea_ = false;
    bool pressed_ = false;
    bool hovering_ = false;
};

}  // namespace tarvik
