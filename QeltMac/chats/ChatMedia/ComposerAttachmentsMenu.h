#pragma once
// The composer's attachments menu: four tiles in a row, "Галерея", "Камера", "Файл" and
// "Контакт", each a symbol on a rounded plate over its title. A tile closes the menu
// first and then runs its entry; an entry the host does not give is left out. The menu
// lies over its window inside it, not in a window of its own, so that a screen reader
// finds it in the window's tree; it closes on Escape, on a click outside it and when the
// keys leave it, as a popup would.

#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFrame>

#include <array>
#include <functional>

namespace qelt {

// One tile: the symbol as a system symbol of 21 points (times the text scale) in a 46 x 42
// plate of corner radius 14, the title under it in the caption style, 74 points wide. The
// symbol is in a system colour of the theme in force.
class ComposerAttachmentTile final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 74;
    ComposerAttachmentTile(QString symbol, SystemColor tint, const QString& title, QWidget* parent = nullptr);
    const QString& symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Enter and Return press the tile, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_symbol;
    SystemColor m_tint;
    bool m_keyboardFocus = false;
};

class ComposerAttachmentsMenu final : public QFrame {
    Q_OBJECT
public:
    enum class Entry { gallery, camera, file, contact };
    static inline const QString galleryText = QStringLiteral("Галерея");
    static inline const QString cameraText = QStringLiteral("Камера");
    static inline const QString fileText = QStringLiteral("Файл");
    static inline const QString contactText = QStringLiteral("Контакт");
    // What a screen reader calls the popup: the name of the button that opens it.
    static inline const QString accessibleTitle = QStringLiteral("Прикрепить");

    struct Entries {
        std::function<void()> gallery;
        std::function<void()> camera;
        std::function<void()> file;
        std::function<void()> contact;
    };

    // Over `window`, inside it; it deletes itself when closed.
    ComposerAttachmentsMenu(Entries entries, QWidget* window);
    ~ComposerAttachmentsMenu() override;

    // Shows the menu with its bottom-left corner at the anchor's top-left, kept inside the window.
    void showAbove(QWidget* anchor);

    // The entry's tile, null when it was left out.
    ComposerAttachmentTile* tile(Entry entry) const { return m_tiles[size_t(entry)]; }
    static QString title(Entry entry);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::array<ComposerAttachmentTile*, 4> m_tiles{};
    // Where the keys were when it opened: they go back there, as from a popup.
    QPointer<QWidget> m_returnFocus;
};

} // namespace qelt
