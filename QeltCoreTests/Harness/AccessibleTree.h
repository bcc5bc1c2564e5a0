#pragma once
// Widget tests: what a screen reader meets under a widget, walked through the same
// accessibility interfaces the platform bridge reads (queryAccessibleInterface, child(),
// text(), role(), state()). Header only; for tests that link Qt Widgets.
//
// A view's test calls expectReadable(view) (or the finders below): it fails on every
// control a user can reach (focusable, or of an interactive role) that has no name, on a
// named leaf that has no role of its own, and on a tree whose links disagree.

#include <QtCore/QMetaObject>
#include <QtCore/QStringList>
#include <QtGui/QAccessible>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace qelt::test {

struct AccessibleNode {
    QAccessibleInterface* iface = nullptr;
    QString path; // roles and names from the root, for messages
    int depth = 0;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QAccessible::State state;
};

inline QString accessibleRoleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::NoRole: return QStringLiteral("NoRole");
    case QAccessible::Client: return QStringLiteral("Client");
    case QAccessible::Window: return QStringLiteral("Window");
    case QAccessible::Dialog: return QStringLiteral("Dialog");
    case QAccessible::Grouping: return QStringLiteral("Grouping");
    case QAccessible::Pane: return QStringLiteral("Pane");
    case QAccessible::List: return QStringLiteral("List");
    case QAccessible::ListItem: return QStringLiteral("ListItem");
    case QAccessible::Button: return QStringLiteral("Button");
    case QAccessible::CheckBox: return QStringLiteral("CheckBox");
    case QAccessible::RadioButton: return QStringLiteral("RadioButton");
    case QAccessible::ComboBox: return QStringLiteral("ComboBox");
    case QAccessible::EditableText: return QStringLiteral("EditableText");
    case QAccessible::StaticText: return QStringLiteral("StaticText");
    case QAccessible::Graphic: return QStringLiteral("Graphic");
    case QAccessible::Slider: return QStringLiteral("Slider");
    case QAccessible::SpinBox: return QStringLiteral("SpinBox");
    case QAccessible::ScrollBar: return QStringLiteral("ScrollBar");
    case QAccessible::PageTab: return QStringLiteral("PageTab");
    case QAccessible::PageTabList: return QStringLiteral("PageTabList");
    case QAccessible::MenuItem: return QStringLiteral("MenuItem");
    case QAccessible::Link: return QStringLiteral("Link");
    case QAccessible::ProgressBar: return QStringLiteral("ProgressBar");
    case QAccessible::StatusBar: return QStringLiteral("StatusBar");
    case QAccessible::Heading: return QStringLiteral("Heading");
    case QAccessible::Separator: return QStringLiteral("Separator");
    case QAccessible::ToolBar: return QStringLiteral("ToolBar");
    case QAccessible::Border: return QStringLiteral("Border");
    default: return QStringLiteral("Role0x%1").arg(int(role), 0, 16);
    }
}

// What a user acts on: a press, a choice, typed text or a value.
inline bool isInteractiveRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::ListItem:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::TreeItem:
    case QAccessible::Table:
    case QAccessible::Cell:
    case QAccessible::HotkeyField: return true;
    default: return false;
    }
}

inline QString describe(QAccessibleInterface* iface)
{
    QString text = accessibleRoleName(iface->role());
    const QString name = iface->text(QAccessible::Name);
    if (!name.isEmpty())
        text += QStringLiteral(" \"%1\"").arg(name.left(60));
    if (QObject* object = iface->object()) {
        text += QStringLiteral(" (%1").arg(QString::fromLatin1(object->metaObject()->className()));
        if (!object->objectName().isEmpty())
            text += QStringLiteral(" #") + object->objectName();
        text += u')';
    }
    return text;
}

// Every element a screen reader can reach from `root`, depth first; what is invisible is
// left out with all it holds (a hidden widget, an element marked as decoration).
inline std::vector<AccessibleNode> accessibleTree(QAccessibleInterface* root, int maxDepth = 40)
{
    std::vector<AccessibleNode> nodes;
    const std::function<void(QAccessibleInterface*, const QString&, int)> walk =
        [&](QAccessibleInterface* iface, const QString& above, int depth) {
            if (!iface || !iface->isValid() || depth > maxDepth)
                return;
            const QAccessible::State state = iface->state();
            if (state.invisible)
                return;
            AccessibleNode node;
            node.iface = iface;
            node.depth = depth;
            node.role = iface->role();
            node.name = iface->text(QAccessible::Name);
            node.state = state;
            node.path = above.isEmpty() ? describe(iface) : above + QStringLiteral(" / ") + describe(iface);
            nodes.push_back(node);
            const int count = iface->childCount();
            for (int i = 0; i < count; ++i)
                walk(iface->child(i), node.path, depth + 1);
        };
    walk(root, QString(), 0);
    return nodes;
}

inline std::vector<AccessibleNode> accessibleTree(QWidget* root)
{
    return accessibleTree(QAccessible::queryAccessibleInterface(root));
}

// The controls under `root` a user can reach that say nothing: of an interactive role, or
// focusable leaves, with an empty (or blank) name. A focusable container (a scroll area
// that takes the keys to scroll) is read by what it holds; scroll bars are named by their
// place, which the platform says itself.
inline QStringList unnamedControls(QWidget* root)
{
    QStringList found;
    for (const AccessibleNode& node : accessibleTree(root)) {
        if (node.role == QAccessible::ScrollBar || node.state.disabled)
            continue;
        const bool leaf = node.iface->childCount() == 0;
        if ((isInteractiveRole(node.role) || (node.state.focusable && leaf)) && node.name.trimmed().isEmpty())
            found << node.path;
    }
    return found;
}

// Leaves that carry a name but no role of their own: a screen reader calls them a filler
// and many skip them (a painted title, a status line left as a bare widget).
inline QStringList rolelessTexts(QWidget* root)
{
    QStringList found;
    for (const AccessibleNode& node : accessibleTree(root))
        if ((node.role == QAccessible::Client || node.role == QAccessible::NoRole) && node.iface->childCount() == 0
            && !node.name.trimmed().isEmpty())
            found << node.path;
    return found;
}

// Links that disagree: a child whose parent is another element, or that its parent does
// not find among its children. Bridges walk both ways and lose such elements.
inline QStringList brokenLinks(QWidget* root)
{
    QStringList found;
    for (const AccessibleNode& node : accessibleTree(root)) {
        const int count = node.iface->childCount();
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface* child = node.iface->child(i);
            if (!child || child->state().invisible)
                continue;
            QAccessibleInterface* parent = child->parent();
            if (parent != node.iface && !(parent && parent->object() && parent->object() == node.iface->object()))
                found << node.path + QStringLiteral(" → child %1 names another parent: ").arg(i) + describe(child);
            else if (node.iface->indexOfChild(child) != i)
                found << node.path + QStringLiteral(" → child %1 is found at %2: ").arg(i).arg(node.iface->indexOfChild(child))
                             + describe(child);
        }
    }
    return found;
}

// The first reachable element of `role` whose name is `name` (any name when empty).
inline QAccessibleInterface* findAccessible(QWidget* root, QAccessible::Role role, const QString& name = QString())
{
    for (const AccessibleNode& node : accessibleTree(root))
        if (node.role == role && (name.isEmpty() || node.name == name))
            return node.iface;
    return nullptr;
}

inline QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role,
                                            const QString& name = QString())
{
    for (const AccessibleNode& node : accessibleTree(root))
        if (node.role == role && (name.isEmpty() || node.name == name))
            return node.iface;
    return nullptr;
}

// The names of the reachable elements of `role`, in order.
inline QStringList accessibleNames(QWidget* root, QAccessible::Role role)
{
    QStringList names;
    for (const AccessibleNode& node : accessibleTree(root))
        if (node.role == role)
            names << node.name;
    return names;
}

// The whole tree as indented lines, for a failure's message.
inline QString dumpAccessibleTree(QWidget* root)
{
    QStringList lines;
    for (const AccessibleNode& node : accessibleTree(root)) {
        QString line = QString(node.depth * 2, u' ') + describe(node.iface);
        if (node.state.focusable)
            line += QStringLiteral(" [focusable]");
        lines << line;
    }
    return lines.join(u'\n');
}

// A view a screen reader can read: every reachable control named, no named filler, and
// links that agree. The view should be shown (hidden widgets are not reachable).
inline void expectReadable(QWidget* root)
{
    ASSERT_NE(QAccessible::queryAccessibleInterface(root), nullptr);
    const QStringList unnamed = unnamedControls(root);
    EXPECT_TRUE(unnamed.isEmpty()) << "unnamed controls:\n  " << unnamed.join(QStringLiteral("\n  ")).toStdString()
                                   << "\ntree:\n" << dumpAccessibleTree(root).toStdString();
    const QStringList roleless = rolelessTexts(root);
    EXPECT_TRUE(roleless.isEmpty()) << "named elements without a role:\n  "
                                    << roleless.join(QStringLiteral("\n  ")).toStdString();
    const QStringList broken = brokenLinks(root);
    EXPECT_TRUE(broken.isEmpty()) << "links that disagree:\n  " << broken.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace qelt::test
