#pragma once
// The tree page of a family over the account's stores: the family's formal store, the
// process's kin tree source, the creator's chat, the main window's chat.

#include <QtCore/QString>

class QWidget;

namespace qelt {

class AppServices;
class MainState;
class PaneNavigator;

namespace TreeWiring {
QWidget* screen(AppServices& services, MainState& state, const QString& familyId, const QString& familyName,
                PaneNavigator& navigator);
} // namespace TreeWiring

} // namespace qelt
