/*
 * Lays out, in one column, an optional emoji grid, the GIF button and a row of stickers. A click
 * closes the popup first, then calls the insert function or the media controller. Closing defers
 * the deletion, so the handlers can still read the members afterwards. The controller and the
 * window are held by guarded pointers, as either may be destroyed while the menu is open.
 */
#include "ChatMedia/ComposerEmojiMenu.h"

#include "ViewKit/FormControls.h"
#include "ViewKit/KitToolButton.h"
#include "ViewKit/ViewTheme.h"

#include "ChatMedia/ChatMediaController.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace qelt {

const QStringList& ComposerEmojiMenu::emoji()
{
    // The space ending a literal matters: without it the last emoji of one line and the first of
    // the next would join into one entry. Splitting at spaces also keeps an emoji made of several
    // code units whole. The 40 entries fill five rows of eight.
    static const QStringList all = QStringLiteral(
        "😀 😂 😊 😍 🥰 😘 😉 😎 🤗 🤔 😅 😢 😭 😮 😡 😴 "
        "👍 👎 👏 🙏 💪 👋 🤝 ✌️ ❤️ 🔥 🎉 ✨ 🌹 🌞 ⭐ 🎂 "
        "🍀 ☕ 🍰 🏡 🚗 ✈️ 📷 🎁")
                                      .split(u' ', Qt::SkipEmptyParts);
    return all;
}

ComposerEmojiMenu::ComposerEmojiMenu(ChatMediaController& media, QWidget* window, InsertEmoji insert)
    : QFrame(window, Qt::Popup)
    , m_media(&media)
    , m_window(window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    // With no function to call there is no grid, and m_emoji stays empty.
    if (insert) {
        auto* heading = new QLabel(emojiTitle, this);
        followTextStyle(heading, KitTextStyle::headline);
        column->addWidget(heading, 0, Qt::AlignLeft);
        auto* grid = new QGridLayout;
        grid->setSpacing(2);
        QFont large = font();
        large.setPointSizeF(large.pointSizeF() * 1.6);
        // The colour font first: the text font's own outlines of some emoji are plain.
        large.setFamilies(QStringList{QStringLiteral("Noto Color Emoji")} + large.families());
        int index = 0;
        for (const QString& one : emoji()) {
            auto* button = new KitToolButton(this);
            button->setText(one);
            button->setFont(large);
            button->setAccessibleName(one);
            button->setFixedSize(36, 36);
            // The function and the emoji are captured by value, since both the constructor's
            // parameter and the loop's reference are gone by the time of a click.
            connect(button, &QToolButton::clicked, this, [this, insert, one] {
                close();
                insert(one);
            });
            // Filled row by row: with eight columns, index 10 lands in row 1, column 2, both
            // counted from zero.
            grid->addWidget(button, index / kEmojiColumns, index % kEmojiColumns);
            m_emoji.push_back(button);
            ++index;
        }
        column->addLayout(grid);
    }

    auto* gif = new TextButton(gifText, TextButtonLook::secondary, this);
    connect(gif, &QPushButton::clicked, this, [this] {
        close();
        // If the controller is gone, the click just closes the menu.
        if (m_media)
            m_media->pickGIF(m_window);
    });
    column->addWidget(gif, 0, Qt::AlignLeft);
    m_gif = gif;

    auto* title = new QLabel(stickersTitle, this);
    title->setObjectName(QStringLiteral("stickersTitle"));
    followTextStyle(title, KitTextStyle::headline);
    column->addWidget(title, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout;
    for (const ChatSticker116 sticker : allCases<ChatSticker116>) {
        auto* button = new KitToolButton(this);
        // Drawn afresh for each menu at 256 pixels a side, and scaled down to the icon size of 70.
        button->setIcon(QIcon(QPixmap::fromImage(ChatStickers116::render(sticker))));
        button->setIconSize(QSize(kStickerSide, kStickerSide));
        button->setToolTip(stickerTip(sticker));
        button->setAccessibleName(stickerTip(sticker));
        connect(button, &QToolButton::clicked, this, [this, sticker] {
            close();
            if (m_media)
                m_media->addSticker(sticker);
        });
        row->addWidget(button);
        // The enum's values, 0 to 2, are the array's indexes. A further sticker needs a longer
        // array as well as a new case in stickerTip.
        m_stickers[static_cast<size_t>(sticker)] = button;
    }
    column->addLayout(row);
}

QString ComposerEmojiMenu::stickerTip(ChatSticker116 sticker)
{
    switch (sticker) {
    case ChatSticker116::sun: return QStringLiteral("Солнце");
    case ChatSticker116::heart: return QStringLiteral("Сердце");
    case ChatSticker116::star: return QStringLiteral("Звезда");
    }
    return {};
}

QAbstractButton* ComposerEmojiMenu::stickerButton(ChatSticker116 sticker) const
{
    // The constructor fills a place for each sticker in allCases, so the three of them have a
    // button here. The menu owns it, and the pointer ends with the menu.
    return m_stickers[static_cast<size_t>(sticker)];
}

} // namespace qelt
