/*
 * Turns chat stages into names and back, and writes a timing record to a debug category. The
 * switch in rawValue holds the names; parsing compares against its results, so both directions
 * share one spelling, and log() prints the same name. A new stage needs a case here and an entry
 * in allCases.
 */
#include "Api/ChatStageTiming.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

// Debug entries, like the system log's, are off unless enabled (QT_LOGGING_RULES);
// while they are off nothing is formatted.
Q_LOGGING_CATEGORY(lcChatTiming, "ru.soluvan.qelt.chat-timing", QtInfoMsg)

QString rawValue(ChatStageTiming::Stage stage)
{
    using S = ChatStageTiming::Stage;
    switch (stage) {
    case S::cache: return QStringLiteral("cache");
    case S::latestHTTP: return QStringLiteral("latestHTTP");
    case S::latestPublished: return QStringLiteral("latestPublished");
    case S::historyComplete: return QStringLiteral("historyComplete");
    case S::pushReceived: return QStringLiteral("pushReceived");
    case S::pushRouted: return QStringLiteral("pushRouted");
    case S::authRefresh: return QStringLiteral("authRefresh");
    case S::uploadHTTP: return QStringLiteral("uploadHTTP");
    case S::sendHTTP: return QStringLiteral("sendHTTP");
    case S::reconciled: return QStringLiteral("reconciled");
    case S::socketConnected: return QStringLiteral("socketConnected");
    case S::pushTargetLocal: return QStringLiteral("pushTargetLocal");
    case S::pushTargetHTTP: return QStringLiteral("pushTargetHTTP");
    case S::pushTargetPublished: return QStringLiteral("pushTargetPublished");
    case S::pushTargetVerified: return QStringLiteral("pushTargetVerified");
    case S::pushTargetFinished: return QStringLiteral("pushTargetFinished");
    }
    // Reached for a value outside the enumerators, which gives a null string.
    return {};
}

template<>
std::optional<ChatStageTiming::Stage> fromRawValue<ChatStageTiming::Stage>(QStringView raw)
{
    // A stage absent from allCases would be logged by name but not read back.
    for (ChatStageTiming::Stage stage : allCases<ChatStageTiming::Stage>) {
        if (raw == rawValue(stage))
            return stage;
    }
    return std::nullopt;
}

void ChatStageTiming::log() const
{
    // For cache, 12.5 ms and a count of 3 print "stage=cache ms=12.500000 count=3"; the cast
    // matches %lld.
    qCDebug(lcChatTiming, "stage=%s ms=%f count=%lld", qUtf8Printable(rawValue(stage)), milliseconds,
            static_cast<long long>(count));
}

} // namespace qelt
