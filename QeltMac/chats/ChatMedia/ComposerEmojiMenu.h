#pragma once
// The composer's emoji menu: a grid of emoji written into the field (the desktop has
// no system character palette to open), a GIF chosen from a file and the application's
// three stickers. Every entry closes the menu first and then hands the work on: an emoji
// to the field, the rest to the chat's media controller.

#include "ChatMedia/ChatSticker116.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QFrame>

#include <functional>
#include <vector>

class QAbstractButton;

namespace qelt {

class ChatMediaController;

class ComposerEmojiMenu final : public QFrame {
    Q_OBJECT
public:
    static inline const QString gifText = QStringLiteral("GIF из файла…");
    static inline const QString emojiTitle = QStringLiteral("Эмодзи");
    static inline const QString stickersTitle = QStringLiteral("Стикеры VAMO");
    static constexpr int kStickerSide = 70;
    static constexpr int kEmojiColumns = 8;
    using InsertEmoji = std::function<void(const QString& emoji)>;

    // A popup over `window`; it deletes itself when closed. Without `insert` the grid is
    // left out.
    ComposerEmojiMenu(ChatMediaController& media, QWidget* window, InsertEmoji insert = {});

    // The grid's emoji, in its order.
    static const QStringList& emoji();
    const std::vector<QAbstractButton*>& emojiButtons() const { return m_emoji; }
    // "Солнце", "Сердце", "Звезда".
    static QString stickerTip(ChatSticker116 sticker);
    QAbstractButton* gifButton() const { return m_gif; }
    QAbstractButton* stickerButton(ChatSticker116 sticker) const;

private:
    QPointer<ChatMediaController> m_media;
    QPointer<QWidget> m_window;
    QAbstractButton* m_gif = nullptr;
    std::array<QAbstractButton*, 3> m_stickers{};
    std::vector<QAbstractButton*> m_emoji;
};

} // namespace qelt
