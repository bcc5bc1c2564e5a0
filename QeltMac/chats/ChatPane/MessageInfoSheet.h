#pragma once
// Who got and who read one of the user's own messages, as a 440 x 520 window-modal sheet:
// the message as an outgoing bubble with its ticks, then a card of "Прочитано" and
// "Доставлено" for a one-to-one chat, or the members read, delivered and not yet
// delivered for a group. Everything comes from the store the sheet owns: it loads when
// shown, follows the chat's read events while open and stops when the sheet goes.
// "Готово" and Escape close it.

#include "Chats/ChatDelivery.h"
#include "Chats/ChatRoute.h"
#include "MessageInfo/MessageInfoPort.h"

#include <QtCore/QTimeZone>
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qelt {

class MessageInfoSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int width = 440;
    static constexpr int height = 520;
    static inline const QString doneText = QStringLiteral("Готово");

    // What the bubble's ticks show: the answer's state when it is exact, else the chat's.
    static ChatDelivery displayedDelivery(const std::optional<MessageInfo>& info, ChatDelivery fallback);
    // A one-to-one chat: its type says so, or it has a peer.
    static bool isDirect(const ChatRoute& route);
    // The accessible name of a delivery mark; empty for sending and failed.
    static QString deliveryLabel(ChatDelivery delivery);

    // `zone` words the times; `now` answers the current time (none: the clock).
    MessageInfoSheet(std::unique_ptr<MessageInfoPort> store, ChatDelivery fallbackDelivery, QWidget* parent = nullptr,
                     QTimeZone zone = QTimeZone::systemTimeZone(), std::function<Date()> now = {});
    ~MessageInfoSheet() override;

    MessageInfoPort& store() const { return *m_store; }
    QPushButton* doneButton() const { return m_done; }
    // The details as shown: the spinner, the notes, the section titles and the rows.
    QWidget* spinner() const { return m_spinner; }
    const QStringList& notes() const { return m_notes; }
    const QStringList& sectionTitles() const { return m_sections; }
    // Each row's title (a member's name, or "Прочитано"/"Доставлено") and its time.
    const QList<std::pair<QString, QString>>& rows() const { return m_rows; }
    ChatDelivery bubbleDelivery() const { return m_bubbleDelivery; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    QString worded(const std::optional<Date>& at) const;

    std::unique_ptr<MessageInfoPort> m_store;
    ChatDelivery m_fallback;
    QTimeZone m_zone;
    std::function<Date()> m_now;
    bool m_loadStarted = false;
    QPushButton* m_done = nullptr;
    QWidget* m_bubble = nullptr;
    QWidget* m_details = nullptr;
    QVBoxLayout* m_detailsColumn = nullptr;
    QWidget* m_spinner = nullptr;
    QStringList m_notes;
    QStringList m_sections;
    QList<std::pair<QString, QString>> m_rows;
    ChatDelivery m_bubbleDelivery = ChatDelivery::sent;
};

} // namespace qelt
