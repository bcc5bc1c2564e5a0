#pragma once
// Shows its content (the chat's composer) only while the chat's one peer is not on
// the block list; otherwise a banner saying so, with "Разблокировать" (disabled while
// a block or unblock of that person is on its way). It follows the list live.

#include <QtCore/QPointer>
#include <QtWidgets/QStackedWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace qelt {

class ChatSafetyFlows;

class BlockGate final : public QStackedWidget {
    Q_OBJECT
public:
    // `content` becomes the gate's; without a peer it is always shown.
    BlockGate(ChatSafetyFlows& flows, std::optional<QString> peerId, QString name, QWidget* content,
              QWidget* parent = nullptr);

    bool showsBanner() const { return currentIndex() == 1; }
    // Null until the person is first blocked.
    QPushButton* unblockButton() const { return m_unblock; }
    QWidget* content() const { return m_content; }

private:
    void refresh();
    void makeBanner();
    void restyle();

    ChatSafetyFlows& m_flows;
    std::optional<QString> m_peerId;
    QString m_name;
    QPointer<QWidget> m_content;
    QWidget* m_banner = nullptr;
    QWidget* m_line = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_unblock = nullptr;
};

} // namespace qelt
