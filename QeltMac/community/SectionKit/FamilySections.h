#pragma once
// The links between a family's community sections and their chats: the page of one
// section (a kit column with the section's header buttons until the section's own page
// is built) and the opening of a section's proposals chat, the first chat of the list
// whose system key is the section's raw value.

#include "ChatListSync/FamilyHub.h"
#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"

#include <QCoro/QCoroTask>
#include <QtCore/QPointer>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace qelt {

class MainState;
class PaneNavigator;

namespace FamilySections {

// The route of a proposals chat: the proposals title, a group without a peer, the section's key
// and the family whose section asked (else the chat's own): what is made from a proposal there
// (an event, a poll) goes to that family.
ChatRoute proposalsRoute(SectionKey key, const ChatSummary& chat, std::optional<QString> familyId = std::nullopt);

// The chats to find a proposals chat in: the signed-in account's loaded list, or before it
// has loaded the account's copy on the device; none when there is none to look in (the
// device's copy is another account's, say).
using Chats = std::function<QCoro::Task<std::optional<std::vector<ChatSummary>>>()>;
void setChats(Chats chats);

// Opens the section's proposals chat in the main window, closing the side pane first when
// a close is given; with no such chat nothing happens and the pane stays. Nothing opens
// when the state went meanwhile, or `wanted` says the asking page is gone.
QCoro::Task<void> openSectionProposals(SectionKey key, std::optional<QString> familyId, QPointer<MainState> state,
                                       std::function<void()> closePane, std::function<bool()> wanted = {});
// The same, started on its own: for a button that waits for nothing.
void startOpeningProposals(SectionKey key, std::optional<QString> familyId, QPointer<MainState> state,
                           std::function<void()> closePane, std::function<bool()> wanted = {});

// A section's own page in place of the kit's placeholder, once the section has one: made
// for the family (empty: the user's first) with the pane's close and its stack (none outside one).
using PageMaker = std::function<QWidget*(const QString& familyId, std::function<void()> closePane,
                                         PaneNavigator* navigator, QWidget* parent)>;
void setPage(SectionKey key, PageMaker maker);

// The page of one section of a family, for a side pane's stack.
QWidget* familySectionPage(SectionKey key, const QString& familyId, MainState& state,
                           std::function<void()> closePane, QWidget* parent, PaneNavigator* navigator = nullptr);
// The families section's page until the family hub exists: the three sections as cards
// that push their pages through `push`.
QWidget* sectionsOverview(std::function<void(SectionKey)> push, QWidget* parent);

} // namespace FamilySections

} // namespace qelt
