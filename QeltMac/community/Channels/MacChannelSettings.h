#pragma once
// "О канале": the channel's card, subscribing or leaving, sound, and for the owner the
// settings, the publishing bots (a new bot's token shown once, saved to a private file
// on request) and the deletion. Destructive steps are confirmed; the buttons of store
// operations wait while the store is busy.

#include "ViewKit/FormControls.h"
#include "Channels/ChannelPorts.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace qelt {


class MacChannelSettings final : public QDialog {
    Q_OBJECT
public:
    // Asks where to save the token; empty when the owner cancelled.
    using SavePath = std::function<QString(QWidget* parent)>;
    // Asks a destructive question; true when confirmed.
    using Confirm = std::function<bool(QWidget* parent, const QString& title, const QString& action)>;

    MacChannelSettings(std::shared_ptr<ChannelRoom> room, std::function<void()> channelDeleted,
                         QWidget* parent = nullptr, SavePath savePath = {}, Confirm confirm = {});
    ~MacChannelSettings() override;

    QLabel* subscribersLabel() const { return m_subscribers; }
    TextButton* subscribeButton() const { return m_subscribe; }
    QPushButton* muteButton() const { return m_mute; }
    QWidget* ownerBlock() const { return m_owner; }
    QWidget* tokenBlock() const { return m_token; }
    QLineEdit* botNameField() const { return m_botName; }
    QPushButton* createBotButton() const { return m_createBot; }
    QLineEdit* tokenField() const { return m_tokenField; }
    // Writes the shown token to `path` (tokenSaved tells how it went; a failure says so too).
    void saveToken(QString path);

Q_SIGNALS:
    void tokenSaved(bool saved);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    void rebuildBots();
    void changeEnded(ChannelChange change, bool done);

    std::shared_ptr<ChannelRoom> m_room;
    std::function<void()> m_channelDeleted;
    SavePath m_savePath;
    Confirm m_confirm;
    // The member's last press was to leave: the sheet closes once it is done.
    bool m_leaving = false;
    QLabel* m_name = nullptr;
    QLabel* m_slug = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_subscribers = nullptr;
    TextButton* m_subscribe = nullptr;
    QPushButton* m_mute = nullptr;
    QWidget* m_owner = nullptr;
    QLineEdit* m_nameField = nullptr;
    QPlainTextEdit* m_descriptionField = nullptr;
    QCheckBox* m_likes = nullptr;
    QCheckBox* m_comments = nullptr;
    QPushButton* m_save = nullptr;
    QVBoxLayout* m_bots = nullptr;
    QLineEdit* m_botName = nullptr;
    QPushButton* m_createBot = nullptr;
    QWidget* m_token = nullptr;
    QLineEdit* m_tokenField = nullptr;
    QPushButton* m_delete = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace qelt
