#include "WindowTranslation.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Translation.h"

namespace tarvik {
namespace {

// One translatable text of a control: a single text, or the items of a combo box or the lines of
// a multi-line edit, each looked up by itself.
struct Field {
    std::function<std::optional<QStringList>()> read;  // nothing once the control is gone
    std::function<void(const QStringList&)> write;
    QStringList source;  // the designed English texts
    QStringList shown;   // what the field showed right after its last translation
};

// Lives as a child of the translated window, so the memory goes with the window.
class TranslationMemory : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::string language;
    std::vector<Field> fields;
};

QString Lookup(const QString& english) {
    // An empty message id would answer with the catalogue's header.
    if (english.isEmpty()) {
        return english;
    }
    return QString::fromStdString(Translate(english.toStdString()));
}

QStringList LookupAll(const QStringList& english) {
    QStringList translated;
    translated.reserve(english.size());
    for (const QString& text : english) {
        translated.append(Lookup(text));
    }
    return translated;
}

bool HasText(const QStringList& texts) {
    for (const QString& text : texts) {
        if (!text.isEmpty()) {
            return true;
        }
    }
    return false;
}

// A text property reached through a getter and a setter. Input fields have their signals
// blocked while the text is set, so that their change handlers see only the user's edits.
template <typename T>
Field Property(T* object, QString (T::*getter)() const, void (T::*setter)(const QString&),
               bool blockSignals = false) {
    QPointer<T> guarded(object);
    return Field{[guarded, getter]() -> std::optional<QStringList> {
                     if (!guarded) {
                         return std::nullopt;
                     }
                     return QStringList{(guarded.data()->*getter)()};
                 },
                 [guarded, setter, blockSignals](const QStringList& texts) {
                     if (!guarded) {
                         return;
                     }
                     const QSignalBlocker blocker(blockSignals ? guarded.data() : nullptr);
                     (guarded.data()->*setter)(texts.value(0));
                 },
                 {},
                 {}};
}

// Tabs are followed by their page, so that moved or removed tabs are not mixed up.
Field TabProperty(QTabWidget* tabs, QWidget* page, QString (QTabWidget::*getter)(int) const,
                  void (QTabWidget::*setter)(int, const QString&)) {
    QPointer<QTabWidget> guardedTabs(tabs);
    QPointer<QWidget> guardedPage(page);
    auto index = [guardedTabs, guardedPage]() {
        return guardedTabs && guardedPage ? guardedTabs->indexOf(guardedPage) : -1;
    };
    return Field{[guardedTabs, index, getter]() -> std::optional<QStringList> {
                     const int i = index();
                     if (i < 0) {
                         return std::nullopt;
                     }
                     return QStringList{(guardedTabs.data()->*getter)(i)};
                 },
                 [guardedTabs, index, setter](const QStringList& texts) {
                     const int i = index();
                     if (i >= 0) {
                         (guardedTabs.data()->*setter)(i, texts.value(0));
                     }
                 },
                 {},
                 {}};
}

// The items keep their data and the current entry stays chosen; the text of an editable combo
// box is its own field and is left as it was.
Field ComboItems(QComboBox* combo) {
    QPointer<QComboBox> guarded(combo);
    return Field{[guarded]() -> std::optional<QStringList> {
                     if (!guarded) {
                         return std::nullopt;
                     }
                     QStringList items;
                     for (int i = 0; i < guarded->count(); ++i) {
                         items.append(guarded->itemText(i));
                     }
                     return items;
                 },
                 [guarded](const QStringList& items) {
                     if (!guarded || items.size() != guarded->count()) {
                         return;
                     }
                     const QSignalBlocker comboBlocker(guarded.data());
                     const QSignalBlocker editBlocker(guarded->lineEdit());
                     const int index = guarded->currentIndex();
                     const QString editText = guarded->currentText();
                     for (int i = 0; i < guarded->count(); ++i) {
                         guarded->setItemText(i, items.at(i));
                     }
                     // Setting the index also resets an editable box's text, so only when needed.
                     if (guarded->currentIndex() != index) {
                         guarded->setCurrentIndex(index);
                     }
                     if (guarded->isEditable()) {
                         guarded->setEditText(editText);
                     }
                 },
                 {},
                 {}};
}

Field ComboEditText(QComboBox* combo) {
    QPointer<QComboBox> guarded(combo);
    return Field{[guarded]() -> std::optional<QStringList> {
                     if (!guarded || !guarded->isEditable()) {
                         return std::nullopt;
                     }
                     return QStringList{guarded->currentText()};
                 },
                 [guarded](const QStringList& texts) {
                     if (!guarded || !guarded->isEditable()) {
                         return;
                     }
                     const QSignalBlocker comboBlocker(guarded.data());
                     const QSignalBlocker editBlocker(guarded->lineEdit());
                     guarded->setEditText(texts.value(0));
                 },
                 {},
                 {}};
}

// QPlainTextEdit and QTextEdit alike, line by line.
template <typename Edit>
Field Lines(Edit* edit) {
    QPointer<Edit> guarded(edit);
    return Field{[guarded]() -> std::optional<QStringList> {
                     if (!guarded) {
                         return std::nullopt;
                     }
                     return guarded->toPlainText().split(QLatin1Char('\n'));
                 },
                 [guarded](const QStringList& lines) {
                     if (!guarded) {
                         return;
                     }
                     const QSignalBlocker blocker(guarded.data());
                     guarded->setPlainText(lines.join(QLatin1Char('\n')));
                 },
                 {},
                 {}};
}

// A heading of a list or table column (or row) whose model gives it as text.
Field HeaderLabel(QHeaderView* header, int section) {
    QPointer<QHeaderView> guarded(header);
    return Field{[guarded, section]() -> std::optional<QStringList> {
                     if (!guarded || guarded->model() == nullptr || section >= guarded->count()) {
                         return std::nullopt;
                     }
                     const QVariant label = guarded->model()->headerData(
                         section, guarded->orientation(), Qt::DisplayRole);
                     if (label.typeId() != QMetaType::QString) {
                         return std::nullopt;
                     }
                     return QStringList{label.toString()};
                 },
                 [guarded, section](const QStringList& texts) {
                     if (guarded && guarded->model() != nullptr && section < guarded->count()) {
                         guarded->model()->setHeaderData(section, guarded->orientation(),
                                                         texts.value(0), Qt::DisplayRole);
                     }
                 },
                 {},
                 {}};
}

// True when `object` sits in a window of its own below `window` (a dialog, a combo box's
// popup): such windows translate themselves. Popup menus belong to the window that holds them.
bool InOtherWindow(const QObject* object, const QWidget* window) {
    for (const QObject* o = object; o != nullptr && o != window; o = o->parent()) {
        const auto* widget = qobject_cast<const QWidget*>(o);
        if (widget != nullptr && widget->isWindow() &&
            qobject_cast<const QMenu*>(widget) == nullptr) {
            return true;
        }
    }
    return false;
}

// Line edits inside combo and spin boxes are part of those controls.
bool IsInnerLineEdit(const QLineEdit* edit) {
    const QWidget* parent = edit->parentWidget();
    return qobject_cast<const QComboBox*>(parent) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(parent) != nullptr;
}

void AddWidgetFields(QWidget* widget, bool isWindow, std::vector<Field>& fields) {
    if (isWindow) {
        fields.push_back(Property(widget, &QWidget::windowTitle, &QWidget::setWindowTitle));
    }
    fields.push_back(Property(widget, &QWidget::toolTip, &QWidget::setToolTip));

    if (auto* label = qobject_cast<QLabel*>(widget)) {
        fields.push_back(Property(label, &QLabel::text, &QLabel::setText));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        fields.push_back(Property(button, &QAbstractButton::text, &QAbstractButton::setText));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        fields.push_back(Property(group, &QGroupBox::title, &QGroupBox::setTitle));
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            fields.push_back(
                TabProperty(tabs, tabs->widget(i), &QTabWidget::tabText, &QTabWidget::setTabText));
            fields.push_back(TabProperty(tabs, tabs->widget(i), &QTabWidget::tabToolTip,
                                         &QTabWidget::setTabToolTip));
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (!IsInnerLineEdit(edit)) {
            fields.push_back(Property(edit, &QLineEdit::text, &QLineEdit::setText, true));
            fields.push_back(
                Property(edit, &QLineEdit::placeholderText, &QLineEdit::setPlaceholderText, true));
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        fields.push_back(ComboItems(combo));
        if (combo->isEditable()) {
            fields.push_back(ComboEditText(combo));
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        fields.push_back(Lines(plain));
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        fields.push_back(Lines(rich));
    } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
        for (int section = 0; section < header->count(); ++section) {
            fields.push_back(HeaderLabel(header, section));
        }
    }
}

void AddActionFields(QAction* action, std::vector<Field>& fields) {
    // Without a tooltip of its own an action shows its text as tooltip; that one follows the text.
    const QAction plain(action->text());
    const bool ownToolTip = action->toolTip() != plain.toolTip();
    fields.push_back(Property(action, &QAction::text, &QAction::setText));
    if (ownToolTip) {
        fields.push_back(Property(action, &QAction::toolTip, &QAction::setToolTip));
    }
}

// Every field of the window that holds a text, in the order of the window's tree.
std::vector<Field> CollectFields(QWidget* window) {
    std::vector<Field> fields;
    QList<QAction*> actions;
    QSet<QAction*> seen;
    auto addAction = [&](QAction* action) {
        if (action != nullptr && !seen.contains(action) && !InOtherWindow(action, window)) {
            seen.insert(action);
            actions.append(action);
        }
    };

    QList<QWidget*> widgets{window};
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (!InOtherWindow(child, window)) {
            widgets.append(child);
        }
    }
    for (QWidget* widget : widgets) {
        AddWidgetFields(widget, widget == window, fields);
        for (QAction* action : widget->actions()) {
            addAction(action);
        }
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            addAction(menu->menuAction());
        }
    }
    for (QAction* action : window->findChildren<QAction*>()) {
        addAction(action);
    }
    for (QAction* action : actions) {
        AddActionFields(action, fields);
    }
    return fields;
}

// Shows the lookup of the field's source texts and remembers what the field shows then.
void Show(Field& field) {
    const QStringList translated = LookupAll(field.source);
    if (field.read() != translated) {
        field.write(translated);
    }
    field.shown = field.read().value_or(QStringList{});
}

TranslationMemory* MemoryOf(QWidget* window) {
    return window->findChild<TranslationMemory*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

void TranslateComponent(QWidget* window) {
    // A second pass would take the translations for source texts.
    if (window == nullptr || MemoryOf(window) != nullptr) {
        return;
    }
    auto* memory = new TranslationMemory(window);
    memory->language = CurrentLanguage();
    for (Field& field : CollectFields(window)) {
        std::optional<QStringList> source = field.read();
        if (!source || !HasText(*source)) {
            continue;
        }
        field.source = std::move(*source);
        Show(field);
        memory->fields.push_back(std::move(field));
    }
}

void RetranslateComponent(QWidget* window) {
    TranslationMemory* memory = window != nullptr ? MemoryOf(window) : nullptr;
    if (memory == nullptr) {
        return;
    }
    const std::string language = CurrentLanguage();
    if (language == memory->language) {
        return;
    }
    // Decide on every field before changing any: setting one text can change what another shows
    // (a combo box's items and its edit text, an action and its tool button).
    std::vector<Field*> designed;
    for (Field& field : memory->fields) {
        if (field.read() == field.shown) {
            designed.push_back(&field);
        }
    }
    for (Field* field : designed) {
        Show(*field);
    }
    memory->language = language;
}

}  // namespace tarvik

#include "WindowTranslation.moc"
