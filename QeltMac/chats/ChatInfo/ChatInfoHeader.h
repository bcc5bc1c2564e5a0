#pragma once
// The head of the chat-info panel's main page: the avatar (its preview sheet opens on a
// click), the group photo button and its upload, the name as the contacts know a person,
// and the kind's lines under it (members, a section's hint, a person's phone and presence).

#include "ChatSearch/ConversationPeople.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qelt {

class ChatInfoPort;
class ChatPanels;
class UserAvatar;

class ChatInfoHeader : public QWidget {
    Q_OBJECT

public:
    static inline const QString openPhotoHelp = QStringLiteral("Открыть фото");
    static inline const QString changePhotoTitle = QStringLiteral("Изменить фото группы");
    // A group's picture is one of the formats every member's client shows.
    static inline const QString groupPhotoNameFilter =
        QStringLiteral("Изображения (*.jpg *.jpeg *.png *.webp *.gif)");
    static inline const QString uploadingPhotoTitle = QStringLiteral("Загружаем фото…");
    static constexpr int progressPadding = 16;

    // Asks for a picture and hands its path on; the default opens a file dialog.
    using PickPhoto = std::function<void(QWidget* over, std::function<void(QString path)> chosen)>;

    ChatInfoHeader(ChatInfoPort* store, ChatPanels* panels, QWidget* parent = nullptr);

    void setPhotoPicker(PickPhoto pick) { m_pickPhoto = std::move(pick); }
    // The contacts' names of people: a person's chat is named as the user knows them.
    void setNames(ConversationPeople::NameLookup names);

    // The large avatar's preview.
    void showAvatar();
    void hideAvatar();
    // The group photo button's action: a picture is chosen, uploaded, and the outcome told.
    void changeGroupPhoto();

    // --- what it shows, for the tests and the screenshots ---
    QAbstractButton* avatarButton() const { return m_avatarButton; }
    UserAvatar* avatar() const { return m_avatar; }
    QPushButton* photoButton() const { return m_photoButton; }
    QProgressBar* photoProgress() const { return m_photoProgress; }
    QLabel* nameLabel() const { return m_name; }
    // The lines under the name, those shown, top to bottom.
    QList<QLabel*> lines() const;
    QDialog* avatarSheet() const { return m_avatarSheet; }

private:
    void refreshAvatar();
    void refresh();

    QPointer<ChatInfoPort> m_store;
    QPointer<ChatPanels> m_panels;
    PickPhoto m_pickPhoto;
    ConversationPeople::NameLookup m_names;
    QPointer<QDialog> m_avatarSheet;

    QAbstractButton* m_avatarButton = nullptr;
    UserAvatar* m_avatar = nullptr;
    QPushButton* m_photoButton = nullptr;
    QProgressBar* m_photoProgress = nullptr;
    QWidget* m_photoProgressRow = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_phone = nullptr;
    QLabel* m_presence = nullptr;
};

} // namespace qelt
