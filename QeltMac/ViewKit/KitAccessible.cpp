/*
 * Hooks painted widgets into Qt's accessibility through one factory, which looks first for a role
 * stored on the widget itself and then for a maker under the class name. Both setters install the
 * factory before they record their entry.
 */
#include "ViewKit/KitAccessible.h"

#include <QtCore/QHash>
#include <QtGui/QAccessible>
#include <QtWidgets/QWidget>

namespace qelt {

namespace {

QHash<QString, AccessibleMaker>& makers()
{
    static QHash<QString, AccessibleMaker> table;
    return table;
}

const char* const kLeafRole = "qeltAccessibleLeafRole";

QAccessibleInterface* kitFactory(const QString& key, QObject* object)
{
    if (object && object->isWidgetType())
        if (const QVariant role = object->property(kLeafRole); role.isValid())
            return new LeafAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
    const auto found = makers().constFind(key);
    // A null answer hands the question back to Qt, which then asks again under the base class's
    // name; that is how derived classes find their parent's maker.
    if (found == makers().constEnd() || !object || !object->isWidgetType())
        return nullptr;
    return (*found)(static_cast<QWidget*>(object));
}

void installKitFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void setAccessibleMaker(const char* className, AccessibleMaker make)
{
    installKitFactory();
    makers().insert(QString::fromLatin1(className), make);
}

void setAccessibleLeaf(QWidget* widget, QAccessible::Role role)
{
    installKitFactory();
    widget->setProperty(kLeafRole, int(role));
}

} // namespace qelt
