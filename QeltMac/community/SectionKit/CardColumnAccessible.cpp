/*
 * Builds on demand a three-level tree for screen readers over a column whose cards are painted:
 * the column, its cards, and the zones of a card that are not plain text. A card or zone element
 * holds the view and string keys, and looks its layout up at each call, so it reads the state of
 * the moment. The column and the cards keep the elements below them in registries and hand the
 * same ones out again, which lets them be compared by pointer. Focus news walks this tree down to
 * the focused zone; a press goes back into the view through activateZone.
 */
#include "SectionKit/CardColumnAccessible.h"

#include "SectionKit/CardColumnView.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>

namespace qelt {

namespace {

// Elements are asked for again and again: one per card and per zone, kept by their keys,
// so that an element follows its card when cards move, and stops being valid once gone.
class Registry {
public:
    // Deleting the column's element deletes its cards here, and each card then deletes its zones
    // through its own registry.
    ~Registry()
    {
        for (QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
    }
    // `make` runs only when the key has no element or a stale one. Validity is checked when the
    // element is asked for, so a key that went away and came back in between keeps its old
    // element.
    template<typename Make>
    QAccessibleInterface* get(const QString& key, Make make)
    {
        if (const auto found = m_ids.constFind(key); found != m_ids.cend()) {
            if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*found); iface && iface->isValid())
                return iface;
            QAccessible::deleteAccessibleInterface(*found);
            m_ids.remove(key);
        }
        QAccessibleInterface* iface = make();
        // Registering hands the element to Qt's accessibility cache. Only the id is kept here, and
        // the element must be deleted through that id, not with delete.
        m_ids.insert(key, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }

private:
    QHash<QString, QAccessible::Id> m_ids;
};

// `local` is in viewport coordinates, as cardRect() and zoneRect() return it; only the corner is
// mapped, the size carries over.
QRect onScreen(const CardColumnView* column, const QRect& local)
{
    return QRect(column->viewport()->mapToGlobal(local.topLeft()), local.size());
}

// One button, menu or option of a card. There is no QObject behind it, so whatever a screen reader
// learns about it comes from the overrides below.
class ZoneElement final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ZoneElement(CardColumnView* column, QString key, QString zone)
        : m_column(column), m_key(std::move(key)), m_zone(std::move(zone))
    {
    }

    // Turns false when the view, the card or the zone is gone, and also when the zone has become
    // plain text.
    bool isValid() const override { return zoneNow() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_column ? m_column->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const CardZone* zone = zoneNow();
        if (!zone)
            return {};
        switch (t) {
        case QAccessible::Name: return zone->accessibleName;
        case QAccessible::Value: return zone->accessibleValue;
        // Value and tooltip are joined, and a tooltip that only repeats the name is dropped: name
        // "Open", value "3" and tooltip "Open" give "3", while the tooltip "Open list" gives "3.
        // Open list".
        case QAccessible::Description: {
            QStringList parts;
            if (!zone->accessibleValue.isEmpty())
                parts << zone->accessibleValue;
            if (!zone->tooltip.isEmpty() && zone->tooltip != zone->accessibleName)
                parts << zone->tooltip;
            return parts.join(QStringLiteral(". "));
        }
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        return m_column && isValid() ? onScreen(m_column, m_column->zoneRect(m_key, m_zone)) : QRect();
    }
    QAccessible::Role role() const override
    {
        const CardZone* zone = zoneNow();
        if (zone && zone->kind == CardZone::Kind::menu)
            return QAccessible::ButtonMenu;
        if (zone && zone->kind == CardZone::Kind::option)
            return QAccessible::RadioButton;
        return QAccessible::Button;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const CardZone* zone = zoneNow();
        // A zone that was found means the view is alive, so m_column is used unchecked below this
        // point.
        if (!zone) {
            s.invalid = true;
            return s;
        }
        s.focusable = zone->enabled;
        s.disabled = !zone->enabled;
        s.checkable = zone->kind == CardZone::Kind::option;
        s.checked = zone->selected;
        s.selected = zone->selected;
        s.hasPopup = zone->kind == CardZone::Kind::menu;
        const auto& focus = m_column->focusedZone();
        // The card key is compared as well as the zone id, since ids are looked up within one card
        // and another card may use the same one.
        s.focused = m_column->hasFocus() && focus && focus->first == m_key && focus->second == m_zone;
        // Both rectangles are in viewport coordinates, so a zone scrolled out of sight does not
        // intersect, and neither does an empty rectangle.
        s.invisible = !m_column->zoneRect(m_key, m_zone).intersects(m_column->viewport()->rect());
        s.offscreen = s.invisible;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast has to be explicit: the action base lies at another address in the object than
        // the first base, and through a void pointer nothing would adjust it later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // activateZone() refuses a disabled zone, so a press on one does nothing here either.
        if (name == pressAction() && m_column)
            m_column->activateZone(m_key, m_zone);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    const QString& zoneId() const { return m_zone; }

private:
    // The pointer leads into the view's cached layout and may be used only within the current
    // call; the next placing of the cards can move or drop it. Text zones count as absent, so they
    // never become elements.
    const CardZone* zoneNow() const
    {
        const CardLayout* layout = m_column ? m_column->cardLayout(m_key) : nullptr;
        const CardZone* zone = layout ? layout->zone(m_zone) : nullptr;
        return zone && zone->kind != CardZone::Kind::text ? zone : nullptr;
    }

    QPointer<CardColumnView> m_column;
    QString m_key;
    QString m_zone;
};

class CardElement final : public QAccessibleInterface {
public:
    CardElement(CardColumnView* column, QString key) : m_column(column), m_key(std::move(key)) {}

    bool isValid() const override { return m_column && m_column->cardLayout(m_key); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_column ? m_column->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_column ? QAccessible::queryAccessibleInterface(m_column.data()) : nullptr;
    }
    int childCount() const override { return int(zones().size()); }
    // The index counts only the zones that are not text: with a text, a button and a menu in the
    // layout, child 0 is the button and child 1 the menu. The registry goes by zone id, so an
    // element follows its zone when the index shifts.
    QAccessibleInterface* child(int index) const override
    {
        const std::vector<const CardZone*> list = zones();
        if (index < 0 || index >= int(list.size()))
            return nullptr;
        const QString id = list[size_t(index)]->id;
        CardColumnView* column = m_column;
        const QString key = m_key;
        return m_zones.get(id, [column, key, id] { return new ZoneElement(column, key, id); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* zone = dynamic_cast<const ZoneElement*>(child);
        if (!zone)
            return -1;
        const std::vector<const CardZone*> list = zones();
        // Matching the id is not enough, because a zone of another card may carry the same id; the
        // parent check tells them apart.
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->id == zone->zoneId() && child->parent() == this)
                return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!m_column)
            return nullptr;
        // The point comes in screen coordinates and zoneRect() answers in viewport ones. Where
        // zones overlap, the first in layout order wins.
        const QPoint local = m_column->viewport()->mapFromGlobal(QPoint(x, y));
        const std::vector<const CardZone*> list = zones();
        for (size_t i = 0; i < list.size(); ++i)
            if (m_column->zoneRect(m_key, list[i]->id).contains(local))
                return child(int(i));
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && m_column ? m_column->cardSummary(m_key) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return m_column ? onScreen(m_column, m_column->cardRect(m_key)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.invisible = !m_column->cardRect(m_key).intersects(m_column->viewport()->rect());
        s.offscreen = s.invisible;
        // The card whose button has the keys: what holds the focus is found through it.
        const auto& focus = m_column->focusedZone();
        s.focused = m_column->hasFocus() && focus && focus->first == m_key;
        return s;
    }

private:
    // Collected anew at each call, because the pointers are good only until the view places its
    // cards again. child() copies the id out for that reason.
    std::vector<const CardZone*> zones() const
    {
        std::vector<const CardZone*> list;
        if (const CardLayout* layout = m_column ? m_column->cardLayout(m_key) : nullptr)
            for (const CardZone& zone : layout->zones)
                if (zone.kind != CardZone::Kind::text)
                    list.push_back(&zone);
        return list;
    }

    QPointer<CardColumnView> m_column;
    QString m_key;
    // Mutable because child() is const by Qt's interface but fills the registry on first use.
    mutable Registry m_zones;
};

class ColumnElement final : public QAccessibleWidget {
public:
    explicit ColumnElement(CardColumnView* column) : QAccessibleWidget(column, QAccessible::List) {}

    int childCount() const override { return column()->cardCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const QString key = column()->cardKey(index);
        // cardKey() answers an empty string for an index out of range, but a card in range may
        // also have an empty key; only the range decides.
        if (key.isEmpty() && (index < 0 || index >= column()->cardCount()))
            return nullptr;
        CardColumnView* view = column();
        return m_cards.get(key, [view, key] { return new CardElement(view, key); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || child->role() != QAccessible::ListItem || child->parent() != this)
            return -1;
        // The pointer comparison works because child() returns the registry's kept element for a
        // key instead of a new one.
        for (int i = 0; i < column()->cardCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = column()->viewport()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < column()->cardCount(); ++i)
            if (column()->cardRect(column()->cardKey(i)).contains(local))
                return child(i);
        return nullptr;
    }

private:
    // The constructor accepts nothing but a CardColumnView, which is what makes the static cast
    // hold.
    CardColumnView* column() const { return static_cast<CardColumnView*>(widget()); }

    mutable Registry m_cards;
};

// Finds the card by key and takes it from the list's own child(), so the result is the registered
// card element. CardElement::indexOfChild() compares that pointer with itself and would find
// nothing if a new element were made here.
QAccessibleInterface* ZoneElement::parent() const
{
    if (!m_column)
        return nullptr;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_column.data());
    if (!list)
        return nullptr;
    for (int i = 0; i < list->childCount(); ++i)
        if (m_column->cardKey(i) == m_key)
            return list->child(i);
    return nullptr;
}

} // namespace

void tellCardColumnFocus(QWidget* column)
{
    auto* view = qobject_cast<CardColumnView*>(column);
    // Stops before any element is created when no assistive tool is active, or when no zone holds
    // the keys.
    if (!view || !QAccessible::isActive() || !view->focusedZone() || !view->hasFocus())
        return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    if (!list)
        return;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* card = list->child(i);
        // A card reports focus when one of its zones has it, so zone elements are made only for
        // that card.
        if (!card || !card->state().focused)
            continue;
        for (int z = 0; z < card->childCount(); ++z)
            if (QAccessibleInterface* zone = card->child(z); zone && zone->state().focused) {
                // The event is built from the interface, not from an object, since a zone has
                // none. The loop ends after it, so one move of focus is told once.
                QAccessibleEvent event(zone, QAccessible::Focus);
                QAccessible::updateAccessibility(&event);
                return;
            }
    }
}

// Null for any other widget; otherwise the new element belongs to the caller.
QAccessibleInterface* makeCardColumnAccessible(QWidget* column)
{
    auto* view = qobject_cast<CardColumnView*>(column);
    return view ? new ColumnElement(view) : nullptr;
}

} // namespace qelt
