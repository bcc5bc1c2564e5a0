#pragma once
// One timing line of a chat stage (loading, sending, pushes) for the system log.

#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <array>

namespace qelt {

struct ChatStageTiming {
    enum class Stage {
        cache,
        latestHTTP,
        latestPublished,
        historyComplete,
        pushReceived,
        pushRouted,
        authRefresh,
        uploadHTTP,
        sendHTTP,
        reconciled,
        socketConnected,
        pushTargetLocal,
        pushTargetHTTP,
        pushTargetPublished,
        pushTargetVerified,
        pushTargetFinished,
    };

    Stage stage = Stage::cache;
    double milliseconds = 0;
    qint64 count = 0;

    // One debug line under "ru.soluvan.qelt.chat-timing".
    void log() const;

    friend bool operator==(const ChatStageTiming&, const ChatStageTiming&) = default;
};

// The case name, as the log writes it.
QString rawValue(ChatStageTiming::Stage stage);

template<>
inline constexpr std::array<ChatStageTiming::Stage, 16> allCases<ChatStageTiming::Stage>{
    ChatStageTiming::Stage::cache,           ChatStageTiming::Stage::latestHTTP,
    ChatStageTiming::Stage::latestPublished, ChatStageTiming::Stage::historyComplete,
    ChatStageTiming::Stage::pushReceived,    ChatStageTiming::Stage::pushRouted,
    ChatStageTiming::Stage::authRefresh,     ChatStageTiming::Stage::uploadHTTP,
    ChatStageTiming::Stage::sendHTTP,        ChatStageTiming::Stage::reconciled,
    ChatStageTiming::Stage::socketConnected, ChatStageTiming::Stage::pushTargetLocal,
    ChatStageTiming::Stage::pushTargetHTTP,  ChatStageTiming::Stage::pushTargetPublished,
    ChatStageTiming::Stage::pushTargetVerified, ChatStageTiming::Stage::pushTargetFinished};

// Exactly a case name; anything else gives none.
template<>
std::optional<ChatStageTiming::Stage> fromRawValue<ChatStageTiming::Stage>(QStringView raw);

} // namespace qelt
