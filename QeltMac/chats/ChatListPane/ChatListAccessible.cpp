/*
 * Gives a marked list view an accessible interface of its own, in which each model row is a button
 * that can be pressed. A factory registered with Qt builds the view's interface, and that
 * interface creates row interfaces lazily as assistive tools ask for children. Rows are cached
 * under the model's row id rather than their position, so a row that moves keeps its interface. A
 * press travels back as the view's activated() signal, so the view's own listeners handle it.
 */
#include "ChatListPane/ChatListAccessible.h"

#include "ChatListPane/ChatListModel.h"

#include <QtCore/QHash>
#include <QtCore/QPersistentModelIndex>
#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QListView>

namespace qelt {

namespace {

// The mark that makeChatListAccessible() sets and chatListFactory() looks for; both must use this
// one key.
const char* const kChatListProperty = "qeltChatList";

// One row as a button without children. It stores no text or geometry: every answer is read from
// the view and model at the moment of asking, so it needs no update when the row's content
// changes.
class ChatRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ChatRowAccessible(QListView* view, const QModelIndex& index) : m_view(view), m_index(index) {}

    // Turns false when the view is destroyed or the row leaves the model; the methods that use the
    // index check it first.
    bool isValid() const override { return m_view && m_index.isValid(); }
    // A row has no QObject behind it, so Qt can find its interface only by the id it was
    // registered under.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return m_index.data(Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_view->visualRect(m_index);
        // visualRect() is in viewport coordinates while accessibility wants screen ones. Only the
        // corner is mapped; the size stays the same.
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.selected = m_view->selectionModel() && m_view->selectionModel()->isSelected(m_index);
        // The row the arrows are on, which Qt announces as the focus when it moves.
        s.focused = m_view->hasFocus() && m_view->currentIndex() == m_index;
        const QRect shown = m_view->visualRect(m_index);
        // A row scrolled out still has a rectangle, just outside the viewport: with a viewport 400
        // high, a row starting at y 450 does not intersect it and is reported invisible and
        // offscreen.
        s.invisible = !shown.intersects(m_view->viewport()->rect());
        s.offscreen = s.invisible;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast to the second base has to happen before the pointer becomes void*, since that
        // base may sit at another address within the object.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Emits the view's signal directly, so a press neither needs nor changes the current row
        // or the selection.
        if (name == pressAction() && isValid())
            Q_EMIT m_view->activated(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QListView> m_view;
    // Persistent, so it follows the row through inserts and moves and becomes invalid once the row
    // is removed.
    QPersistentModelIndex m_index;
};

// The list itself, and the keeper of its row interfaces.
class ChatListAccessibleView final : public QAccessibleWidget {
public:
    explicit ChatListAccessibleView(QListView* view) : QAccessibleWidget(view, QAccessible::List) {}
    ~ChatListAccessibleView() override
    {
        // The row interfaces belong to Qt's registry and have no QObject whose end would clear
        // them, so they are deleted here with the list.
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return model() ? model()->rowCount() : 0; }
    // One interface per row id, which follows its row when the row moves.
    QAccessibleInterface* child(int index) const override
    {
        if (!model() || index < 0 || index >= model()->rowCount())
            return nullptr;
        const QModelIndex at = model()->index(index, 0);
        const QString id = at.data(ChatListModel::rowIdRole).toString();
        if (const auto found = m_rows.constFind(id); found != m_rows.cend()) {
            QAccessibleInterface* row = QAccessible::accessibleInterface(*found);
            if (row && row->isValid())
                return row;
            // A row removed and later added again under the same id arrives here: the old
            // interface's index is dead, so it is dropped and a new one is built for the current
            // index.
            QAccessible::deleteAccessibleInterface(*found);
            m_rows.remove(id);
        }
        auto* row = new ChatRowAccessible(view(), at);
        // Registering hands the interface to Qt's registry; only its id is kept here.
        m_rows.insert(id, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    // Finds the row id by the interface's identity, then the row's present position by that id.
    // Both steps are linear. A row never handed out by child(), or one whose id has left the
    // model, gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !model())
            return -1;
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) != child)
                continue;
            for (int i = 0; i < model()->rowCount(); ++i)
                if (model()->index(i, 0).data(ChatListModel::rowIdRole).toString() == it.key())
                    return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point comes in screen coordinates; below the last row indexAt() finds nothing and
        // the answer is null.
        const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex at = view()->indexAt(local);
        return at.isValid() ? child(at.row()) : nullptr;
    }

private:
    QListView* view() const { return static_cast<QListView*>(widget()); }
    QAbstractItemModel* model() const { return view()->model(); }

    // Row id to registered interface id. Mutable because the const child() fills and prunes it.
    mutable QHash<QString, QAccessible::Id> m_rows;
};

QAccessibleInterface* chatListFactory(const QString&, QObject* object)
{
    auto* view = qobject_cast<QListView*>(object);
    // Qt offers the factory every kind of object. Null for an unmarked list leaves that list to
    // Qt's other factories.
    if (!view || !view->property(kChatListProperty).toBool())
        return nullptr;
    return new ChatListAccessibleView(view);
}

} // namespace

void makeChatListAccessible(QListView* view)
{
    // A function-local static, so the factory is installed on the first call only, however many
    // views are marked.
    static const bool installed = [] {
        QAccessible::installFactory(&chatListFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // Qt keeps an interface once it is built, so the mark has to be set before anything asks for
    // the view's interface.
    view->setProperty(kChatListProperty, true);
}

} // namespace qelt
