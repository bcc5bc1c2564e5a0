#pragma once
// The admission of one shown message's media, kept for its view: the view asks at every
// paint and gets the last answer at once (none until the first read has come back);
// the answer is read anew on the database's worker whenever the chat's stored state
// moves (a clear, a hide, a reply source come or gone, another sign-in) or the view
// shows another copy of the message, and `changed` tells the view to paint again.

#include "ChatCompanions/ChatMessageAdmission121.h"
#include "ChatFeed/MessageAdmissionSource.h"

#include <QtCore/QObject>

#include <optional>

namespace qelt {

class MacMessageAdmission121 final : public QObject {
    Q_OBJECT
public:
    // What the system and the view say of motion now.
    struct Motion {
        bool visible = true;
        bool active = true;
        bool lowPower = false;
        bool reducedMotion = false;
        bool thermalSerious = false;
    };

    // Asks for the message itself, or with `reply` for the message it replies to.
    MacMessageAdmission121(ChatMessageAdmission121 admission, bool reply, QObject* parent = nullptr);
    // The same, under the sign-in and session generation `source` gives now; refused for
    // good when it gives none. With `followWindow` it is also read anew at every change of
    // the chat's stored window of messages, and `settled` tells each one.
    MacMessageAdmission121(MessageAdmissionSource& source, ChatMessage message, bool reply, bool followWindow,
                           QObject* parent = nullptr);
    ~MacMessageAdmission121() override;

    const ChatMessageAdmission121& admission() const { return m_admission; }
    // The stored copy last admitted; none while unknown or refused.
    const std::optional<ChatMessage>& admitted() const { return m_admitted; }
    // Admitted, and motion is allowed now (reduced motion, low power, a hidden view stop it).
    bool animates(const Motion& motion) const;

    // The view shows another copy of the message: the last answer is dropped at once.
    void setMessage(const ChatMessage& message);

Q_SIGNALS:
    void changed();
    // Every read that came back, changed or not: what the stored state moved to is known.
    void settled();

private:
    void ask();
    void watch();

    ChatMessageAdmission121 m_admission;
    bool m_reply;
    std::optional<ChatMessage> m_admitted;
    quint64 m_ask = 0;
    Observation m_watch;
    bool m_followWindow = false;
    Observation m_window;
};

} // namespace qelt
