#pragma once
// The families section and the family hub over the signed-in account: the context their
// pages read (the account's community, user, chat list, section counters, the pages of
// other areas), and what the holder that rebuilds the section at every sign-in and
// sign-out is given.

#include "Families/FamiliesContext.h"
#include "Families/FamiliesHolder.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace qelt {

class AppServices;
class MainState;
class MainView;

namespace FamiliesWiring {

std::shared_ptr<FamiliesContext> makeContext(AppServices& services, MainState& state);
// What the families' holder takes of the container: the signed-in account's families and
// each account's start and end.
FamiliesHolderServices holderServices(AppServices& services);
void install(AppServices& services, MainState& state, MainView& main);

// A message published as an announcement, for the family hub and the chat pane alike: runs
// `publish` and tells `toast` "Объявление опубликовано" when it published, nothing when
// there was nothing to publish or it was cancelled, else "Ошибка: " and the failed
// request's message, or the network text for any other failure.
void publishAnnouncement(std::function<QCoro::Task<bool>()> publish, std::function<void(QString)> toast);
// The same through the community of the account signed in at the call.
void publishAnnouncement(AppServices& services, std::optional<QString> text, std::function<void(QString)> toast);

} // namespace FamiliesWiring

} // namespace qelt
