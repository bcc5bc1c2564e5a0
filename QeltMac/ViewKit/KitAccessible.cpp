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

QAccessibleInterface* kitFactory(const QString& key, QObject* object)
{
    const auto found = makers().constFind(key);
    if (found == makers().constEnd() || !object || !object->isWidgetType())
        return nullptr;
    return (*found)(static_cast<QWidget*>(object));
}

} // namespace

void setAccessibleMaker(const char* className, AccessibleMaker make)
{
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
    makers().insert(QString::fromLatin1(className), make);
}

} // namespace qelt
