#include "Channels/ChannelRules.h"

#include "Api/APIError.h"
#include "Values/Trimming.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace qelt {

namespace {
const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");
}

int ChannelRules::graphemes(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

bool ChannelRules::validAddress(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[a-z][a-z0-9_]{3,39}\\z"));
    return pattern.match(text).hasMatch();
}

bool ChannelRules::validBotName(const QString& name)
{
    return !trimmed(name).isEmpty() && graphemes(name) <= nameLimit;
}

bool ChannelRules::canCreate(const QString& name, const QString& slug, const QString& description)
{
    return !trimmed(name).isEmpty() && graphemes(name) <= nameLimit && validAddress(slug)
        && graphemes(description) <= descriptionLimit;
}

bool ChannelRules::validPost(const QString& text, int mediaCount)
{
    return !trimmed(text).isEmpty() && graphemes(text) <= postLimit && mediaCount >= 0 && mediaCount <= mediaLimit;
}

QString ChannelRules::error(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const APIError& error) {
        if (error.status() == 404 && error.as<APIError::Http>())
            return QStringLiteral("Сервер пока этого не умеет — скоро обновим");
        return error.userMessage();
    } catch (...) {
    }
    return networkText;
}

QString rawValue(ChannelSwipeAction action)
{
    switch (action) {
    case ChannelSwipeAction::pin: return QStringLiteral("pin");
    case ChannelSwipeAction::unpin: return QStringLiteral("unpin");
    case ChannelSwipeAction::mute: return QStringLiteral("mute");
    case ChannelSwipeAction::unmute: return QStringLiteral("unmute");
    case ChannelSwipeAction::leave: return QStringLiteral("leave");
    }
    return {};
}

QString title(ChannelSwipeAction action)
{
    switch (action) {
    case ChannelSwipeAction::pin: return QStringLiteral("Закрепить");
    case ChannelSwipeAction::unpin: return QStringLiteral("Открепить");
    case ChannelSwipeAction::mute: return QStringLiteral("Без звука");
    case ChannelSwipeAction::unmute: return QStringLiteral("Со звуком");
    case ChannelSwipeAction::leave: return QStringLiteral("Покинуть канал");
    }
    return {};
}

template <>
std::optional<ChannelSwipeAction> fromRawValue<ChannelSwipeAction>(QStringView raw)
{
    return caseWithRawValue<ChannelSwipeAction>(raw);
}

std::vector<ChannelSwipeAction> ChannelSwipeRules::leading(const VamoChannel& channel)
{
    if (!channel.subscribed)
        return {};
    return {channel.pinned ? ChannelSwipeAction::unpin : ChannelSwipeAction::pin};
}

std::vector<ChannelSwipeAction> ChannelSwipeRules::trailing(const VamoChannel& channel)
{
    if (!channel.subscribed)
        return {};
    std::vector<ChannelSwipeAction> actions{channel.muted ? ChannelSwipeAction::unmute : ChannelSwipeAction::mute};
    if (!channel.owner())
        actions.push_back(ChannelSwipeAction::leave);
    return actions;
}

bool ChannelSwipeRules::allows(ChannelSwipeAction action, const VamoChannel& channel)
{
    const auto lead = leading(channel);
    const auto trail = trailing(channel);
    return std::find(lead.begin(), lead.end(), action) != lead.end()
        || std::find(trail.begin(), trail.end(), action) != trail.end();
}

} // namespace qelt
