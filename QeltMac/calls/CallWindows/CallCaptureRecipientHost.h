#pragma once
// Turns the snapshot waiting for its chats into the recipients sheet over the main
// window: the chats the user ticks get the picture, one send at a time. A new request
// replaces the sheet. The picture's file lives while the sheet is up or a send of it
// still runs, whichever ends last. Main thread only.

#include "CallWindows/CallSnapshot.h"
#include "Recipients/MacRecipients054.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <vector>

class QWidget;

namespace qelt {

class CallCaptureRecipientHost final : public QObject {
    Q_OBJECT
public:
    static inline const QString noChatText =
        QStringLiteral("У звонка нет подтверждённого чата. Выберите, куда отправить снимок.");
    static constexpr int captionPadding = 16;

    CallCaptureRecipientHost(CallCaptureRecipients& router, CallSnapshots& snapshots,
                             std::function<std::vector<ChatSummary>()> chats,
                             std::function<bool(const APIRequestSession&)> isCurrent, QWidget* window);

    MacRecipients054* sheet() const { return m_sheet; }

private:
    void requestChanged();

    CallCaptureRecipients& m_router;
    QPointer<CallSnapshots> m_snapshots;
    std::function<std::vector<ChatSummary>()> m_chats;
    std::function<bool(const APIRequestSession&)> m_isCurrent;
    QPointer<QWidget> m_window;
    QPointer<MacRecipients054> m_sheet;
    std::optional<QUuid> m_shown;
};

} // namespace qelt
