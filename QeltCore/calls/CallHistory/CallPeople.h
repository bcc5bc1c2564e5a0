#pragma once
// What the call window knows of a person beyond their id: avatar and gender, the
// one-to-one room's picture and peer, and the list helpers that fill avatars in.

#include "CallModel/CallServerEvent.h"
#include "CallPorts/CallUI.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {
struct ChatSummary;
struct PublicProfile;
} // namespace qelt

namespace qelt::CallUI {

struct Person {
    std::optional<QString> avatarUrl;
    std::optional<bool> female;

    static Person fromCard(const PublicProfile& card);
    friend bool operator==(const Person&, const Person&) = default;
};

struct RoomInfo {
    std::optional<QString> avatarUrl;
    std::optional<QString> peerId;

    // Both absent for anything but a one-to-one chat.
    static RoomInfo fromChat(const ChatSummary& chat);
    friend bool operator==(const RoomInfo&, const RoomInfo&) = default;
};

using PeopleMap = QHash<QString, Person>;

namespace People {

// How long the call screen waits for a person before it goes on without them.
inline constexpr double personWait = 1.5;

// The text as given when it holds anything but white space.
std::optional<QString> nonBlank(const std::optional<QString>& text);
std::optional<bool> femaleOf(const std::optional<QString>& gender);
std::optional<QString> avatarOf(const std::optional<QString>& address, const std::optional<Person>& person);
std::vector<Peer> withPeople(const std::vector<Peer>& peers, const PeopleMap& people);
std::vector<InvitedPeer> withPeople(const std::vector<InvitedPeer>& invited, const PeopleMap& people);
// Peers, then invited people, each id once, those already asked left out.
std::vector<QString> toAsk(const std::vector<Peer>& peers, const std::vector<InvitedPeer>& invited,
                           const QSet<QString>& asked);

} // namespace People

} // namespace qelt::CallUI
