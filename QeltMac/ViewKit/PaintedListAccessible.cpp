/*
 * Shows the rows of a self-painted list to assistive technology as children of the list, ahead of
 * its real child widgets. The list element makes a row element when it is first asked for and
 * registers it with Qt under the row's id. A row element stores only that id and looks up its
 * name, place and focus afresh for each question, so it outlives scrolling and changes of order.
 */
#include "ViewKit/PaintedListAccessible.h"

#include <QtGui/QAccessible>

#include <optional>

namespace qelt {

QRect onScreen(const QAbstractScrollArea& list, const QRectF& viewportRect)
{
    // Grows to whole pixels before mapping: a row from 10.5 to 31 becomes one from 10 that is 21
    // high.
    const QRect local = viewportRect.toAlignedRect();
    return QRect(list.viewport()->mapToGlobal(local.topLeft()), local.size());
}

namespace {

// One painted row, found again among the rows on screen each time it is asked.
class PaintedRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PaintedRowAccessible(QAbstractScrollArea* list, PaintedListRows* rows, QString id)
        : m_list(list)
        , m_rows(rows)
        , m_id(std::move(id))
    {
    }
    bool isValid() const override { return m_list; }
    // A row has no QObject behind it, so Qt cannot find its element by object; rowInterface()
    // registers it by hand instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const auto row = find();
        return t == QAccessible::Name && row ? row->name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const auto row = find();
        return row && m_list ? onScreen(*m_list, row->rect) : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        const auto row = find();
        QAccessible::State s;
        s.focusable = true;
        s.selectable = true;
        // find() returns nothing once the list is gone, so a found row also means `m_list` can be
        // used.
        s.focused = row && row->focused && m_list->hasFocus();
        // A row no longer among the reported ones stays valid but turns invisible, with an empty
        // name and rectangle.
        s.invisible = !row;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }
    void doAction(const QString& name) override
    {
        // A client may hold the element after its row has gone; the action then does nothing.
        if (!m_list || !find())
            return;
        if (name == pressAction())
            m_rows->pressRow(m_id);
        else if (name == showMenuAction())
            m_rows->showRowMenu(m_id);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == pressAction())
            return {QStringLiteral("Return")};
        if (name == showMenuAction())
            return {QStringLiteral("Shift+F10")};
        return {};
    }

private:
    std::optional<PaintedListRow> find() const
    {
        // `m_rows` is a plain pointer and is followed only while the list lives, so the object
        // behind it must last as long as the list.
        if (!m_list)
            return std::nullopt;
        for (PaintedListRow& row : m_rows->accessibleRows())
            if (row.id == m_id)
                return std::move(row);
        return std::nullopt;
    }
    QPointer<QAbstractScrollArea> m_list;
    PaintedListRows* m_rows;
    QString m_id;
};

} // namespace

PaintedListAccessible::PaintedListAccessible(QAbstractScrollArea* list, PaintedListRows* rows)
    : QAccessibleWidget(list, QAccessible::List)
    , m_list(list)
    , m_rows(rows)
{
}

PaintedListAccessible::~PaintedListAccessible()
{
    // Registered elements belong to Qt's accessibility cache, which deletes them here. Until then
    // `m_made` also holds rows that have left the screen.
    for (const QAccessible::Id id : std::as_const(m_made))
        QAccessible::deleteAccessibleInterface(id);
}

std::vector<PaintedListRow> PaintedListAccessible::rows() const
{
    return m_list ? m_rows->accessibleRows() : std::vector<PaintedListRow>{};
}

int PaintedListAccessible::childCount() const
{
    return int(rows().size()) + QAccessibleWidget::childCount();
}

QAccessibleInterface* PaintedListAccessible::child(int index) const
{
    const auto list = rows();
    if (index < 0)
        return nullptr;
    // With 5 rows and 2 child widgets, index 5 is the first widget, passed on as 0; indexOfChild()
    // adds the 5 back.
    if (std::size_t(index) >= list.size())
        return QAccessibleWidget::child(index - int(list.size()));
    return rowInterface(list[std::size_t(index)].id);
}

int PaintedListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto list = rows();
    // Only rows already made can match, as a client cannot hold an element that was never handed
    // out.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (const auto it = m_made.constFind(list[i].id);
            it != m_made.constEnd() && QAccessible::accessibleInterface(*it) == child)
            return int(i);
    const int base = QAccessibleWidget::indexOfChild(child);
    return base < 0 ? -1 : base + int(list.size());
}

QAccessibleInterface* PaintedListAccessible::childAt(int x, int y) const
{
    if (m_list) {
        // Clients ask in screen coordinates, while row rectangles are relative to the viewport.
        const QPoint local = m_list->viewport()->mapFromGlobal(QPoint(x, y));
        for (const PaintedListRow& row : rows())
            if (row.rect.contains(local))
                return rowInterface(row.id);
    }
    return QAccessibleWidget::childAt(x, y);
}

QAccessibleInterface* PaintedListAccessible::rowInterface(const QString& id) const
{
    // One element per id: a client gets the same pointer each time it reaches the row.
    if (const auto it = m_made.constFind(id); it != m_made.constEnd())
        return QAccessible::accessibleInterface(*it);
    QAccessibleInterface* row = makeRow(id);
    m_made.insert(id, QAccessible::registerAccessibleInterface(row));
    return row;
}

QAccessibleInterface* PaintedListAccessible::makeRow(const QString& id) const
{
    return new PaintedRowAccessible(m_list, m_rows, id);
}

void PaintedListAccessible::tellFocus(QAbstractScrollArea* list, const QString& id)
{
    // Leaves early when no assistive technology is listening, so ordinary focus moves build no
    // elements.
    if (!QAccessible::isActive() || id.isEmpty())
        return;
    // The cast fails when the list shows through some other element, and no event is sent.
    auto* self = dynamic_cast<PaintedListAccessible*>(QAccessible::queryAccessibleInterface(list));
    if (!self)
        return;
    // The event names the row by its interface, which rowInterface() has registered by then.
    QAccessibleEvent event(self->rowInterface(id), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

} // namespace qelt
