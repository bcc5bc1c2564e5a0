/*
 * Decides which accessibility element Qt gets for a widget. Choices for one widget are stored as
 * dynamic properties on it, choices for a class in a table; one factory, installed by the first
 * registration, reads the maker property first, then the leaf role, then the table. Qt keeps an
 * element once it is made, so the setters that may come late also delete the kept one and let the
 * next query rebuild it. The element classes hold no state of their own and read their widget at
 * each question.
 */
#include "ViewKit/KitAccessible.h"

#include "Shell/HiddenAccessible.h"

#include <QtCore/QHash>
#include <QtGui/QAccessible>
#include <QtGui/QAccessibleValueInterface>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QSlider>
#include <QtWidgets/QWidget>

namespace qelt {

namespace {

// Built on first use, so a registration made while other statics are still initialising finds a
// table.
QHash<QString, AccessibleMaker>& makers()
{
    static QHash<QString, AccessibleMaker> table;
    return table;
}

const char* const kLeafRole = "qeltAccessibleLeafRole";
const char* const kElementMaker = "qeltAccessibleMaker";

// Qt asks with the widget's own class name and, on a null answer, again with each base class in
// turn. The two properties ignore `key`, so they are found at the first question and win over an
// entry for the class. Null leaves the widget to Qt's other factories.
QAccessibleInterface* kitFactory(const QString& key, QObject* object)
{
    if (object && object->isWidgetType())
        if (const QVariant maker = object->property(kElementMaker); maker.isValid())
            return reinterpret_cast<AccessibleMaker>(maker.value<quintptr>())(static_cast<QWidget*>(object));
    if (object && object->isWidgetType())
        if (const QVariant role = object->property(kLeafRole); role.isValid())
            return new LeafAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
    const auto found = makers().constFind(key);
    if (found == makers().constEnd() || !object || !object->isWidgetType())
        return nullptr;
    return (*found)(static_cast<QWidget*>(object));
}

void installKitFactory()
{
    // The initialiser of a static runs once, however many registrations come through here.
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

class NamedComboAccessible final : public QAccessibleWidget {
public:
    explicit NamedComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            // With no accessible name set, the choice serves as both name and value.
            const QString name = box()->accessibleName();
            return name.isEmpty() ? box()->currentText() : name;
        }
        case QAccessible::Value: return box()->currentText();
        default: return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view() && box()->view()->isVisible();
        return s;
    }
    // childCount, child and indexOfChild all describe the popup's view as the one child at index
    // 0, and have to agree.
    int childCount() const override { return box()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && box()->view() && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction()};
    }
    // Either action toggles: it closes a list that is open and opens one that is not.
    void doAction(const QString& name) override
    {
        if (name != QAccessibleActionInterface::showMenuAction() && name != QAccessibleActionInterface::pressAction())
            return;
        if (box()->view() && box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
};

} // namespace

QAccessibleInterface* makeNamedComboAccessible(QWidget* comboBox)
{
    // Null for any other widget, so the static cast in box() holds.
    auto* box = qobject_cast<QComboBox*>(comboBox);
    return box ? new NamedComboAccessible(box) : nullptr;
}

// Registering a class again replaces its maker, for elements not made yet.
void setAccessibleMaker(const char* className, AccessibleMaker make)
{
    installKitFactory();
    makers().insert(QString::fromLatin1(className), make);
}

void setAccessibleLeaf(QWidget* widget, QAccessible::Role role)
{
    installKitFactory();
    // Set before the query below, which makes an element when there is none and must already find
    // the role.
    widget->setProperty(kLeafRole, int(role));
    // A label given its text before this already has Qt's element, which would keep its old
    // role: it goes, and the next question makes the kit's.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget); made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setAccessibleElement(QWidget* widget, AccessibleMaker make)
{
    installKitFactory();
    // A QVariant carries the function pointer as an integer; kitFactory casts it back to the same
    // type before calling it.
    widget->setProperty(kElementMaker, QVariant::fromValue(reinterpret_cast<quintptr>(make)));
}

void setAccessibleHidden(QWidget* widget)
{
    // The maker goes in first, because the query below may itself build the element. An element
    // whose role is NoRole counts as hidden already and is kept.
    setAccessibleElement(widget, [](QWidget* w) -> QAccessibleInterface* { return new HiddenAccessible(w); });
    // As for a leaf: an element made before (a badge names itself when built) goes.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget); made && made->role() != QAccessible::NoRole)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

namespace {

using SliderValueText = std::function<QString(int)>;
const char* const kSliderValueText = "qeltSliderValueText";

class SliderValueAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderValueAccessible(QSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The element has two bases, so the cast has to yield the address of the value interface's
        // part, not of the whole object.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value) {
            // Read from the property at each question, so a function set later is used at once; an
            // empty one falls through to the base's text.
            const SliderValueText valueText = slider()->property(kSliderValueText).value<SliderValueText>();
            if (valueText)
                return valueText(slider()->value());
        }
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return slider()->value(); }
    // QSlider clamps to its range, so a request beyond an end lands on that end.
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
};

} // namespace

void setAccessibleSliderValue(QSlider* slider, std::function<QString(int position)> valueText)
{
    slider->setProperty(kSliderValueText, QVariant::fromValue(SliderValueText(std::move(valueText))));
    // The check further down tests the class and not the role, since Qt's own slider element has
    // the Slider role too.
    setAccessibleElement(slider, [](QWidget* widget) -> QAccessibleInterface* {
        auto* s = qobject_cast<QSlider*>(widget);
        return s ? new SliderValueAccessible(s) : nullptr;
    });
    // A slider named before this already has Qt's element: it goes, and the next question
    // makes this one.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(slider);
        made && !dynamic_cast<SliderValueAccessible*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QAccessibleInterface* makeButtonAccessible(QWidget* button)
{
    auto* b = qobject_cast<QAbstractButton*>(button);
    return b ? new ButtonAccessible(b) : nullptr;
}

ButtonAccessible::ButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

QAbstractButton* ButtonAccessible::button() const { return static_cast<QAbstractButton*>(widget()); }

QString ButtonAccessible::text(QAccessible::Text t) const
{
    QString text = QAccessibleWidget::text(t);
    // Only an unnamed button falls back to its caption, without mnemonic marks: "&Save" reads
    // "Save".
    if (t == QAccessible::Name && text.isEmpty())
        text = button()->text().remove(u'&');
    return text;
}

QAccessible::State ButtonAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.pressed = button()->isDown();
    s.selected = button()->isCheckable() && button()->isChecked();
    // Cleared after the checked state has gone into `selected`, so that it is not reported twice.
    s.checkable = false;
    s.checked = false;
    return s;
}

QStringList ButtonAccessible::actionNames() const
{
    QStringList names;
    // Press is offered only while the button is enabled, ahead of the actions every widget has.
    if (button()->isEnabled())
        names << pressAction();
    return names << QAccessibleWidget::actionNames();
}

void ButtonAccessible::doAction(const QString& name)
{
    if (name == pressAction()) {
        // Tested again, since the button may have been disabled after its actions were listed.
        if (button()->isEnabled())
            button()->click();
        return;
    }
    QAccessibleWidget::doAction(name);
}

QStringList ButtonAccessible::keyBindingsForAction(const QString& name) const
{
    if (name == pressAction())
        return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(name);
}

} // namespace qelt
