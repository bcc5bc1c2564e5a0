#pragma once
// One timing line of a chat stage (loading, sending, pushes) for the system log.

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

} // namespace qelt
