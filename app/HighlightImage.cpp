/*
 * Two label widgets that turn raw mouse events into click, double-click and hover signals, and a
 * loader for built-in JPEG pictures. THighlightImage reports when the pointer enters and leaves
 * it, and emits clicked only when a left press is released inside it. TLinkLabel narrows its
 * target to the text's rectangle unless it is set to whole-area or wraps its words. Both track the
 * press in pressed_, which is cleared by every release and double-click. LoadJpegResource
 * registers the resources once, reads ":/images/<lower-case name>.jpg", and stores that name on a
 * THighlightImage.
 */
#include "HighlightImage.h"

#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyle>

#include <stdexcept>

#include "MainForm.h"

// The pictures are compiled into a static library, whose resources the linker would drop
// unless someone asks for them by name.
static void RegisterPictures() {
    // A function-local static is initialised only once, so Q_INIT_RESOURCE runs a single time
    // however many pictures are loaded.
    static const bool registered = [] {
        Q_INIT_RESOURCE(images);
        return true;
    }();
    (void)registered;
}

namespace tarvik {

THighlightImage::THighlightImage(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void THighlightImage::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    emit OnMouseEnter(this);
}

void THighlightImage::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    emit OnMouseLeave(this);
}

void THighlightImage::mousePressEvent(QMouseEvent* event) {
    // A press with any other button clears the flag, so a right press followed by a left release
    // emits nothing.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void THighlightImage::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = pressed_;
    pressed_ = false;
    event->accept();
    // Like a button: a press that is released outside the picture is no click.
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void THighlightImage::mouseDoubleClickEvent(QMouseEvent* event) {
    // The release that follows a double-click is no further click.
    pressed_ = false;
    event->accept();
    // Qt delivers press, release, double-click, release. A double-click therefore yields one
    // clicked from the first release and then one doubleClicked.
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
}

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Without mouse tracking, mouseMoveEvent would arrive only while a button is held, and
    // hovering could not be detected.
    setMouseTracking(true);
}

void TLinkLabel::SetWholeAreaActive(bool whole) {
    wholeArea_ = whole;
}

bool TLinkLabel::IsOverTarget(const QPoint& pos) const {
    // In these two modes the label's full rectangle counts, even the space beside the text.
    if (wholeArea_ || wordWrap()) {
        return rect().contains(pos);
    }
    // This is the text's bounding box placed in contentsRect by the alignment, mirrored for
    // right-to-left layouts. For example, with a 200-pixel-wide label and 80 pixels of
    // left-aligned text, a point at x=120 misses.
    const QRect textRect = style()->itemTextRect(
        fontMetrics(), contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
        isEnabled(), text());
    return textRect.contains(pos);
}

void TLinkLabel::SetHovering(bool hovering) {
    if (hovering == hovering_) {
        return;
    }
    hovering_ = hovering;
    // Whole-area captions keep whatever cursor they already have; only text targets switch to the
    // pointing hand.
    if (!wholeArea_) {
        if (hovering) {
            setCursor(Qt::PointingHandCursor);
        } else {
            unsetCursor();
        }
    }
    // Because of the early return, mouseLeft fires once per true-to-false change. Entering emits
    // nothing here; mouseMoved reports it instead.
    if (!hovering) {
        emit mouseLeft(this);
    }
}

void TLinkLabel::mousePressEvent(QMouseEvent* event) {
    // An ignored event propagates to the parent widget, so a click beside the text acts on
    // whatever lies beneath the label.
    if (!IsOverTarget(event->position().toPoint())) {
        event->ignore();
        return;
    }
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = pressed_;
    // The flag is cleared before the target test, so a release outside the text still ends the
    // press.
    pressed_ = false;
    if (!IsOverTarget(event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton) {
        emit clicked();
    }
}

void TLinkLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    pressed_ = false;
    if (!IsOverTarget(event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton) {
        emit doubleClicked();
    }
}

void TLinkLabel::mouseMoveEvent(QMouseEvent* event) {
    const bool over = IsOverTarget(event->position().toPoint());
    SetHovering(over);
    if (over) {
        emit mouseMoved(this);
    }
    // The base handler still runs after the hover update.
    QLabel::mouseMoveEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
    SetHovering(false);
    QLabel::leaveEvent(event);
}

void LoadJpegResource(const std::string& name, QLabel* picture) {
    RegisterPictures();
    const QString lowerName = QString::fromStdString(name).toLower();
    // For example, "CookiesOver" becomes ":/images/cookiesover.jpg".
    QFile file(QStringLiteral(":/images/") + lowerName + QStringLiteral(".jpg"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Resource " + name + " not found");
    }
    // The format is forced to JPEG, so a file in another format fails instead of being decoded.
    QImageReader reader(&file, "jpeg");
    const QImage image = reader.read();
    if (image.isNull()) {
        throw std::runtime_error("Resource " + name +
                                 " is no JPEG picture: " + reader.errorString().toStdString());
    }
    picture->setPixmap(QPixmap::fromImage(image));
    // Only a THighlightImage records the name, and always in lower case; a plain QLabel receives
    // just the pixmap.
    if (auto* highlight = qobject_cast<THighlightImage*>(picture)) {
        highlight->SetPictureName(lowerName.toStdString());
    }
}

}  // namespace tarvik
