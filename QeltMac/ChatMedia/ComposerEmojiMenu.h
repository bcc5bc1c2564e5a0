#pragma once
// The composer's emoji menu: a GIF chosen from a file and the application's three
// stickers. Every entry closes the menu first and then hands the work to the chat's
// media controller.

#include "ChatMedia/ChatSticker116.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

class QAbstractButton;

namespace qelt {

class ChatMediaController;

class ComposerEmojiMenu final : public QFrame {
    Q_OBJECT
public:
    static inline const QString gifText = QStringLiteral("GIF из файла…");
    static inline const QString stickersTitle = QStringLiteral("Стикеры VAMO");
    static constexpr int kStickerSide = 70;

    // A popup over `window`; it deletes itself when closed.
    ComposerEmojiMenu(ChatMediaController& media, QWidget* window);

    // "Солнце", "Сердце", "Звезда".
    static QString stickerTip(ChatSticker116 sticker);
    QAbstractButton* gifButton() const { return m_gif; }
    QAbstractButton* stickerButton(ChatSticker116 sticker) const;

private:
    QPointer<ChatMediaController> m_media;
    QPointer<QWidget> m_window;
    QAbstractButton* m_gif = nullptr;
    std::array<QAbstractButton*, 3> m_stickers{};
};

} // namespace qelt
