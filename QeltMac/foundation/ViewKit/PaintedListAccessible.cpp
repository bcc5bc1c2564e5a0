/*
 * Presents the rows a list paints, and the buttons painted inside them, to assistive tools as a
 * tree of interfaces although none of them is a widget. An interface stores just an id and asks
 * PaintedListRows again for each answer, so it follows the list's present content. The list's
 * interface makes row interfaces on demand and a row makes those of its parts; each keeps the
 * registered ids of its children and deletes them when it goes. Presses and menu requests travel
 * the other way, back to PaintedListRows by id. install() connects a list to this, while
 * shownRows() and indexOf() help item views supply rows and resolve ids.
 */
#include "ViewKit/PaintedListAccessible.h"

#include "ViewKit/KitAccessible.h"

#include <QtGui/QAccessible>
#include <QtWidgets/QAbstractItemView>

#include <optional>

namespace qelt {

namespace {

// Row rectangles are relative to this widget: a scroll area paints on its viewport, any other list
// on itself.
QWidget* surface(const QWidget& list)
{
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(&list))
        return area->viewport();
    return const_cast<QWidget*>(&list);
}

// Looks through the rows afresh on each call, so one query costs a full listing; with duplicate
// ids the first row wins. `rows` is a plain pointer, used only while the list lives, so it must
// stay valid as long as the list does.
std::optional<PaintedListRow> findRow(const QPointer<QWidget>& list, PaintedListRows* rows, const QString& id)
{
    if (!list)
        return std::nullopt;
    for (PaintedListRow& row : rows->accessibleRows())
        if (row.id == id)
            return std::move(row);
    return std::nullopt;
}

// Null when the list is gone or its interface is of another kind, so callers have to check.
PaintedListAccessible* listInterface(QWidget* list)
{
    return dynamic_cast<PaintedListAccessible*>(QAccessible::queryAccessibleInterface(list));
}

// A button painted in a row, found again in its row each time it is asked.
class PaintedPartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PaintedPartAccessible(QWidget* list, PaintedListRows* rows, QString rowId, QString id)
        : m_list(list), m_rows(rows), m_rowId(std::move(rowId)), m_id(std::move(id))
    {
    }
    // Unlike a row, a part stops being valid as soon as its row or the part itself is no longer
    // listed.
    bool isValid() const override { return find().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        // Goes through the list by row id rather than keeping a pointer to the row's interface,
        // whose lifetime the part does not control.
        PaintedListAccessible* list = m_list ? listInterface(m_list) : nullptr;
        return list ? list->rowInterface(m_rowId) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const auto part = find();
        if (!part)
            return {};
        switch (t) {
        case QAccessible::Name: return part->name;
        case QAccessible::Description: return part->description;
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const auto part = find();
        return part && m_list ? onScreen(*m_list, part->rect) : QRect();
    }
    QAccessible::Role role() const override
    {
        const auto part = find();
        return part ? part->role : QAccessible::Button;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const auto part = find();
        if (!part) {
            // A tool may still hold this interface after its button has gone, and learns it from
            // this flag.
            s.invalid = true;
            return s;
        }
        s.focusable = part->enabled;
        s.disabled = !part->enabled;
        s.selected = part->selected;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        const auto part = find();
        return part && part->enabled ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        // Looked up again at the moment of pressing: the part may have gone or been disabled since
        // the tool read the action names.
        const auto part = find();
        if (name == pressAction() && part && part->enabled)
            m_rows->pressPart(m_rowId, m_id);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::optional<PaintedListPart> find() const
    {
        auto row = findRow(m_list, m_rows, m_rowId);
        if (!row)
            return std::nullopt;
        for (PaintedListPart& part : row->parts)
            if (part.id == m_id)
                return std::move(part);
        return std::nullopt;
    }
    QPointer<QWidget> m_list;
    PaintedListRows* m_rows;
    QString m_rowId;
    QString m_id;
};

// One painted row, found again among the rows on screen each time it is asked.
class PaintedRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PaintedRowAccessible(QWidget* list, PaintedListRows* rows, QString id)
        : m_list(list)
        , m_rows(rows)
        , m_id(std::move(id))
    {
    }
    ~PaintedRowAccessible() override
    {
        // The parts were registered by partInterface and belong to this row. Deleting them by id
        // also takes them out of Qt's registry, which a plain delete would not do.
        for (const QAccessible::Id id : std::as_const(m_parts))
            QAccessible::deleteAccessibleInterface(id);
    }
    // Depends on the list alone: a row scrolled out of the listing stays valid and reports itself
    // invisible, so it can come back under the same interface.
    bool isValid() const override { return m_list; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    int childCount() const override
    {
        const auto row = find();
        return row ? int(row->parts.size()) : 0;
    }
    QAccessibleInterface* child(int index) const override
    {
        const auto row = find();
        if (!row || index < 0 || std::size_t(index) >= row->parts.size())
            return nullptr;
        // An index counts in the row's present parts, while the interface is found by id, so a
        // part keeps its interface when the order changes.
        return partInterface(row->parts[std::size_t(index)].id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto row = find();
        // Compares with interfaces already made and creates none: a part without an entry was
        // never handed out, so it cannot be `child`.
        for (std::size_t i = 0; row && i < row->parts.size(); ++i)
            if (const auto it = m_parts.constFind(row->parts[i].id);
                it != m_parts.constEnd() && QAccessible::accessibleInterface(*it) == child)
                return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const auto row = find();
        if (!row || !m_list)
            return nullptr;
        // Tools ask in screen coordinates; parts, like rows, are measured on the painted surface.
        const QPoint local = surface(*m_list)->mapFromGlobal(QPoint(x, y));
        for (const PaintedListPart& part : row->parts)
            if (part.rect.contains(local))
                return partInterface(part.id);
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        const auto row = find();
        if (!row)
            return {};
        switch (t) {
        case QAccessible::Name: return row->name;
        case QAccessible::Value: return row->value;
        // A row without a description of its own offers its value here as well.
        case QAccessible::Description: return row->description.isEmpty() ? row->value : row->description;
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const auto row = find();
        return row && m_list ? onScreen(*m_list, row->rect) : QRect();
    }
    QAccessible::Role role() const override
    {
        const auto row = find();
        return row ? row->role : QAccessible::ListItem;
    }
    QAccessible::State state() const override
    {
        const auto row = find();
        QAccessible::State s;
        // A row not listed now counts as focusable and invisible, but neither selected, disabled
        // nor focused.
        s.focusable = !row || row->enabled;
        s.selectable = true;
        s.selected = row && row->selected;
        s.disabled = row && !row->enabled;
        // The row's own mark is not enough: the list must have the keyboard focus too. `m_list` is
        // not null here, since a row is found only while the list lives.
        s.focused = row && row->focused && m_list->hasFocus();
        s.invisible = !row;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        const auto row = find();
        QStringList names;
        if (row && row->enabled && row->pressable)
            names << pressAction();
        // The menu does not depend on `enabled`, so a disabled row can still offer it; doAction
        // applies the same conditions.
        if (row && row->hasMenu)
            names << showMenuAction();
        return names;
    }
    void doAction(const QString& name) override
    {
        const auto row = find();
        if (!row)
            return;
        if (name == pressAction() && row->enabled && row->pressable)
            m_rows->pressRow(m_id);
        else if (name == showMenuAction() && row->hasMenu)
            m_rows->showRowMenu(m_id);
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        // Answers by the action's name alone, without checking whether this row offers the action
        // now.
        if (name == pressAction())
            return {QStringLiteral("Return")};
        if (name == showMenuAction())
            return {QStringLiteral("Shift+F10")};
        return {};
    }

private:
    std::optional<PaintedListRow> find() const { return findRow(m_list, m_rows, m_id); }
    // One interface per part id for the life of the row: tools compare interfaces by identity, and
    // indexOfChild relies on it. `m_parts` is mutable because child() and childAt() are const yet
    // create on first use.
    QAccessibleInterface* partInterface(const QString& id) const
    {
        if (const auto it = m_parts.constFind(id); it != m_parts.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto* part = new PaintedPartAccessible(m_list, m_rows, m_id, id);
        m_parts.insert(id, QAccessible::registerAccessibleInterface(part));
        return part;
    }
    QPointer<QWidget> m_list;
    PaintedListRows* m_rows;
    QString m_id;
    mutable QHash<QString, QAccessible::Id> m_parts;
};

const char* const kRowsProperty = "qeltPaintedListRows";
const char* const kRoleProperty = "qeltPaintedListRole";

QAccessibleInterface* makeInstalled(QWidget* list)
{
    // A widget without the property yields a null pointer here, and so no interface.
    auto* rows = static_cast<PaintedListRows*>(list->property(kRowsProperty).value<void*>());
    if (!rows)
        return nullptr;
    return new PaintedListAccessible(list, rows, QAccessible::Role(list->property(kRoleProperty).toInt()));
}

} // namespace

QRect onScreen(const QWidget& list, const QRectF& viewportRect)
{
    // Takes the smallest whole rectangle around the given one: x 10.4 with width 20 becomes 10
    // with width 21, so that no painted edge is left out. Only the corner is mapped; the size
    // carries over.
    const QRect local = viewportRect.toAlignedRect();
    return QRect(surface(list)->mapToGlobal(local.topLeft()), local.size());
}

PaintedListAccessible::PaintedListAccessible(QWidget* list, PaintedListRows* rows, QAccessible::Role role)
    : QAccessibleWidget(list, role)
    , m_list(list)
    , m_rows(rows)
{
}

PaintedListAccessible::~PaintedListAccessible()
{
    // Deleting a row's interface runs its destructor, which deletes its parts in turn.
    for (const QAccessible::Id id : std::as_const(m_made))
        QAccessible::deleteAccessibleInterface(id);
}

void PaintedListAccessible::install(QWidget* list, PaintedListRows* rows, QAccessible::Role role)
{
    // Both properties are set before the factory is handed over, because makeInstalled reads them
    // back from the widget. The list does not take ownership of `rows`.
    list->setProperty(kRowsProperty, QVariant::fromValue(static_cast<void*>(rows)));
    list->setProperty(kRoleProperty, int(role));
    setAccessibleElement(list, makeInstalled);
}

std::vector<PaintedListRow> PaintedListAccessible::rows() const
{
    return m_list ? m_rows->accessibleRows() : std::vector<PaintedListRow>{};
}

int PaintedListAccessible::childCount() const
{
    // Painted rows come first, then the list's real child widgets. With 5 rows and 2 widgets the
    // count is 7, and child(5) is the first widget; child() and indexOfChild() keep to this
    // numbering.
    return int(rows().size()) + QAccessibleWidget::childCount();
}

QAccessibleInterface* PaintedListAccessible::child(int index) const
{
    const auto list = rows();
    if (index < 0)
        return nullptr;
    if (std::size_t(index) >= list.size())
        return QAccessibleWidget::child(index - int(list.size()));
    return rowInterface(list[std::size_t(index)].id);
}

int PaintedListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const auto list = rows();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (const auto it = m_made.constFind(list[i].id);
            it != m_made.constEnd() && QAccessible::accessibleInterface(*it) == child)
            return int(i);
    const int base = QAccessibleWidget::indexOfChild(child);
    // The base's -1 for a stranger is passed on as it is: adding the row count would turn it into
    // a valid index.
    return base < 0 ? -1 : base + int(list.size());
}

QAccessibleInterface* PaintedListAccessible::childAt(int x, int y) const
{
    if (m_list) {
        const QPoint local = surface(*m_list)->mapFromGlobal(QPoint(x, y));
        // Rows are tried before child widgets, so where a widget lies over a row the row answers.
        for (const PaintedListRow& row : rows())
            if (row.rect.contains(local))
                return rowInterface(row.id);
    }
    return QAccessibleWidget::childAt(x, y);
}

// Does not check that the id is listed: an unknown one gets an interface that reports itself
// invisible. Entries stay until the list's interface is destroyed, so a row that scrolls away and
// returns is the same object to a tool.
QAccessibleInterface* PaintedListAccessible::rowInterface(const QString& id) const
{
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

void PaintedListAccessible::tellFocus(QWidget* list, const QString& id)
{
    // With no tool listening nothing is looked up or created, so callers can report each move of
    // the focus.
    if (!QAccessible::isActive() || id.isEmpty())
        return;
    auto* self = listInterface(list);
    if (!self)
        return;
    // Built from the interface, not from an object, because a painted row has no QObject to name
    // in the event.
    QAccessibleEvent event(self->rowInterface(id), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

std::vector<PaintedListRow> PaintedListAccessible::shownRows(const QAbstractItemView& view, int idRole)
{
    std::vector<PaintedListRow> rows;
    const QAbstractItemModel* model = view.model();
    if (!model)
        return rows;
    const QRect shown = view.viewport()->rect();
    const QModelIndex current = view.currentIndex();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i, 0);
        // Hidden rows have an empty rectangle, which intersects nothing, so they drop out along
        // with those scrolled away. Every top-level row of the model is still visited.
        const QRect rect = view.visualRect(index);
        if (!rect.intersects(shown))
            continue;
        PaintedListRow row;
        // Without a role the row number is the id, so row 3 is "3" and an interface then stands
        // for the position: after an insertion above, it describes the item that moved there.
        row.id = idRole < 0 ? QString::number(i) : index.data(idRole).toString();
        row.rect = rect;
        row.name = index.data(Qt::AccessibleTextRole).toString();
        row.description = index.data(Qt::AccessibleDescriptionRole).toString();
        row.focused = index == current;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The way back from an id made by shownRows, for which the same `idRole` must be passed. It
// searches the whole model, so an id still resolves after its row has scrolled away.
QModelIndex PaintedListAccessible::indexOf(const QAbstractItemView& view, const QString& id, int idRole)
{
    const QAbstractItemModel* model = view.model();
    if (!model)
        return {};
    if (idRole < 0) {
        bool ok = false;
        const int row = id.toInt(&ok);
        // Text that is not a number, or a row past the end because the model has shrunk, gives an
        // invalid index.
        return ok && row >= 0 && row < model->rowCount() ? model->index(row, 0) : QModelIndex();
    }
    // The first row with the id wins, so ids have to be unique within the model.
    for (int i = 0; i < model->rowCount(); ++i)
        if (model->index(i, 0).data(idRole).toString() == id)
            return model->index(i, 0);
    return {};
}

} // namespace qelt
