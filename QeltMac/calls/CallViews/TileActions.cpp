/*
 * Stores a tile's actions in a holder object that is the tile's child, and serves them from there
 * to the keyboard and to accessibility. `TileActions::apply` creates or refills the holder; its
 * event filter runs actions on key presses, and `TileAccessible` looks them up afresh through
 * `TileActions::of` on each query. Nothing else keeps a copy, so replacing the actions in the
 * holder changes both ways in at once.
 */
#include "CallViews/TileActions.h"

#include "CallScreen/CallChrome.h"

#include <QtGui/QAccessible>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QWidget>

namespace qelt {

namespace {

// Holds a tile's actions as a child of the tile and turns its keys into them.
class TileActionsHolder final : public QObject {
public:
    // The tile is both parent and filtered object, so the holder goes when the tile does and needs
    // no removal.
    explicit TileActionsHolder(QWidget& tile) : QObject(&tile) { tile.installEventFilter(this); }
    TileActions actions;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries the keypad modifier, so that one is let through; with
        // Shift, Ctrl or another modifier the key goes on to the tile unhandled.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        // Copies: an action may replace the actions (or free the tile) while it runs.
        if (key->key() == Qt::Key_Space && actions.sheet) {
            const auto sheet = actions.sheet;
            sheet();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && actions.focus) {
            const auto focus = actions.focus;
            focus();
            return true;
        }
        return false;
    }
};

// Looks at direct children only, so a tile nested in another never lends it its actions.
TileActionsHolder* holderOf(const QWidget& tile)
{
    // No meta-object of its own, so not findChild (which would take any child).
    for (QObject* child : tile.children())
        if (auto* holder = dynamic_cast<TileActionsHolder*>(child))
            return holder;
    return nullptr;
}

// One element for the whole tile: its parts (name, muted mark, buttons) are not elements.
class TileAccessible final : public QAccessibleWidget {
public:
    explicit TileAccessible(QWidget* tile) : QAccessibleWidget(tile, QAccessible::Graphic) {}

    const TileActions* actions() const { return TileActions::of(*widget()); }
    bool hasSheet() const
    {
        const TileActions* a = actions();
        return a && a->sheet;
    }

    // The role follows the present actions: a tile that gains or loses its sheet changes between
    // button and graphic without a new element.
    QAccessible::Role role() const override { return hasSheet() ? QAccessible::Button : QAccessible::Graphic; }
    QString text(QAccessible::Text t) const override
    {
        const TileActions* a = actions();
        if (!a)
            return QAccessibleWidget::text(t);
        if (t == QAccessible::Name)
            return a->label;
        if (t == QAccessible::Description)
            return a->sheet ? CallUI::Chrome::tileActionsHint : QString();
        return QAccessibleWidget::text(t);
    }
    // Together the four child queries present the tile as a leaf, which keeps its inner widgets
    // out of reach by index and by position.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QStringList actionNames() const override
    {
        const TileActions* a = actions();
        if (!a)
            return {};
        // The order is sheet, focus, then the extras that `offered` lets through; `doAction`
        // matches by these same names.
        QStringList names;
        if (a->sheet)
            names << pressAction();
        if (a->focus)
            names << a->focusLabel;
        for (const NamedAction& extra : ExtraActions::offered(a->extra))
            names << extra.name;
        return names;
    }
    QString localizedActionName(const QString& name) const override
    {
        // The press action has a standard name that Qt translates; the others are named by labels
        // given with the actions, and are returned as they are.
        return name == pressAction() ? QAccessibleWidget::localizedActionName(name) : name;
    }
    QString localizedActionDescription(const QString& name) const override
    {
        return name == pressAction() ? CallUI::Chrome::tileActionsHint : name;
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        const TileActions* a = actions();
        if (a && a->sheet && name == pressAction())
            return {QStringLiteral("Space")};
        if (a && a->focus && name == a->focusLabel)
            return {QStringLiteral("Return")};
        return {};
    }
    void doAction(const QString& name) override
    {
        const TileActions* a = actions();
        if (!a)
            return;
        // The chosen function is copied before it is called, because running it may replace the
        // holder's actions or free the tile. Names are compared in the order press, focus, extras,
        // so of two equal names the earlier one runs. An unknown name or an empty function does
        // nothing.
        std::function<void()> run;
        if (name == pressAction())
            run = a->sheet;
        else if (name == a->focusLabel)
            run = a->focus;
        else
            for (const NamedAction& extra : ExtraActions::offered(a->extra))
                if (extra.name == name) {
                    run = extra.run;
                    break;
                }
        if (run)
            run();
    }
};

QAccessibleInterface* tileFactory(const QString&, QObject* object)
{
    // Qt offers the factory other objects too; null for a widget without a holder leaves that
    // widget to the rest of Qt's lookup.
    if (auto* widget = qobject_cast<QWidget*>(object); widget && holderOf(*widget))
        return new TileAccessible(widget);
    return nullptr;
}

} // namespace

std::vector<NamedAction> ExtraActions::offered(const std::vector<NamedAction>& actions)
{
    // The smaller of size and limit keeps the end iterator in range: one entry gives one, three
    // give two.
    const std::size_t count = std::min<std::size_t>(actions.size(), maxCount);
    return {actions.begin(), actions.begin() + std::ptrdiff_t(count)};
}

void TileActions::apply(QWidget& tile, TileActions actions)
{
    // A static initialiser runs once, so the factory is installed at the first `apply` and not
    // again for each tile.
    static const bool installed = [] {
        QAccessible::installFactory(tileFactory);
        return true;
    }();
    Q_UNUSED(installed);
    TileActionsHolder* holder = holderOf(tile);
    const bool fresh = holder == nullptr;
    if (fresh)
        holder = new TileActionsHolder(tile);
    // Compared before the move below overwrites the old label. A fresh holder has no earlier name,
    // so it announces no change.
    const bool renamed = !fresh && holder->actions.label != actions.label;
    holder->actions = std::move(actions);
    // Only a tile without a focus policy gets one: Tab reaches it, a click doesn't focus it, and a
    // policy set elsewhere stays.
    if (tile.focusPolicy() == Qt::NoFocus)
        tile.setFocusPolicy(Qt::TabFocus);
    if (renamed && QAccessible::isActive()) {
        QAccessibleEvent event(&tile, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

// The pointer leads into the holder: it is good while the tile lives, and a later `apply` changes
// what it shows.
const TileActions* TileActions::of(const QWidget& tile)
{
    const TileActionsHolder* holder = holderOf(tile);
    return holder ? &holder->actions : nullptr;
}

} // namespace qelt
