#pragma once
// Sound previews one at a time: each new preview or a stop ends the one before, and
// a preview still waiting (for permission or for the audio output) gives up once a
// newer one began, handing back what it took. The audio work itself is injected.
// Main thread.

#include "Api/CancelToken.h"
#include "Settings/MessageSoundChoice.h"

#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qelt {

class MessageSoundPreviewController103 : public QObject {
    Q_OBJECT
public:
    struct Operations {
        std::function<QCoro::Task<bool>()> permitted;
        std::function<bool()> canPlay;
        std::function<std::optional<QString>(MessageSoundChoice)> resource;
        // May throw; the preview then ends silently.
        std::function<QCoro::Task<void>(QUuid owner)> activate;
        // Must take the same owner twice.
        std::function<void(QUuid owner)> release;
        // Starts the file; `finished` runs when it ends. May throw.
        std::function<void(const QString& file, std::function<void()> finished)> play;
        std::function<void()> stopAudio;
        std::function<QCoro::Task<void>()> system;
        std::function<void()> stopSystem;
    };

    explicit MessageSoundPreviewController103(Operations operations, QObject* parent = nullptr);

    // Returns once the file started, the system sound returned, or the preview was
    // refused or superseded; never fails. A cancelled `cancel` ends it at its next step
    // (already cancelled: nothing at all happens, not even the stop).
    QCoro::Task<void> preview(MessageSoundChoice choice, CancelToken cancel = CancelToken());
    void stop();

    qint64 generation() const { return m_generation; }
    const std::optional<QUuid>& owner() const { return m_owner; }

private:
    void giveBack(const QUuid& id);

    Operations m_ops;
    qint64 m_generation = 0;
    std::optional<QUuid> m_owner;
};

} // namespace qelt
