#pragma once
// The composer's attachments menu: four tiles in a row, "Галерея", "Камера", "Файл" and
// "Контакт", each a symbol on a rounded plate over its title. A tile closes the menu
// first and then runs its entry; an entry the host does not give is left out.

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFrame>

#include <array>
#include <functional>

namespace qelt {

// One tile: the symbol at 21 points in a 46 x 42 plate of corner radius 14, the title under
// it in the caption style, 74 points wide.
class ComposerAttachmentTile final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 74;
    ComposerAttachmentTile(QString symbol, QColor tint, const QString& title, QWidget* parent = nullptr);
    const QString& symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QString m_symbol;
    QColor m_tint;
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

    // A popup over `window`; it deletes itself when closed.
    ComposerAttachmentsMenu(Entries entries, QWidget* window);

    // The entry's tile, null when it was left out.
    ComposerAttachmentTile* tile(Entry entry) const { return m_tiles[size_t(entry)]; }
    static QString title(Entry entry);

private:
    std::array<ComposerAttachmentTile*, 4> m_tiles{};
};

} // namespace qelt
