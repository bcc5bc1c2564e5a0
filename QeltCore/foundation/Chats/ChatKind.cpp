#include "Chats/ChatKind.h"

#include <string_view>

namespace qelt {

namespace {

using namespace std::string_view_literals;

// Sized at compile time: a bare u"" literal is measured at every call, and the list asks
// this of every chat on every redraw.
constexpr QStringView familyType = u"family"sv;
constexpr QStringView groupType = u"group"sv;

} // namespace

bool ChatKind::isPersonal(const ChatSummary& chat)
{
    if (chat.systemKey || chat.type == familyType)
        return false;
    if (chat.type == groupType)
        return !chat.familyId;
    return true;
}

bool ChatKind::isSection(const ChatSummary& chat)
{
    return chat.systemKey
        && (*chat.systemKey == u"events" || *chat.systemKey == u"announcements" || *chat.systemKey == u"voting");
}

} // namespace qelt
