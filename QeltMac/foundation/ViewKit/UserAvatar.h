#pragma once
// The round picture of a person (photo, or initials or a symbol on a coloured disc)
// and of a chat, which is one such avatar made from the chat's names and kind.

#include "Appearance/Palette.h"
#include "ViewKit/AvatarDecoration.h"

#include <QtCore/QPointer>
#include "ViewKit/PaintCache.h"
#include "Appearance/UserAvatarColor121.h"

#include <QtCore/QUrl>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <utility>


class QPainter;

namespace qelt {

// Decodes a picture with neither side beyond `maxSide` (aspect kept), whatever its
// stored size; a null image when it cannot be read.
QImage decodeBoundedImage(const QByteArray& data, int maxSide);

// The images of addresses, shared by every avatar; one picture per address serves
// every size. `deliver` runs on the main thread, with a null image for a failure.
class KitImageSource {
public:
    static constexpr int kMaxSide = 512;
    virtual ~KitImageSource() = default;
    virtual void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) = 0;
    // The address of a picture named by the text, which may be a path on the
    // server; by default the text itself.
    virtual std::optional<QString> address(const QString& text) const { return text; }
    // The picture already decoded for the address; null when it is not, and nothing starts.
    virtual QImage peek(const QUrl&) const { return {}; }

    // None by default: every avatar shows its placeholder.
    static KitImageSource* current();
    static void setCurrent(KitImageSource* source);
};

struct UserAvatarInput {
    std::optional<QString> url;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    double radius = 20;
    std::optional<QString> fallbackSystemImage;
    std::optional<QColor> background;
    std::optional<QString> userID;
    std::optional<QString> colorUserID;
};

struct AvatarLook {
    QColor disc;
    QColor glyph;
    // The symbol when there is one, else the initials.
    std::optional<QString> symbol;
    QString initials;
    double glyphSize = 0;
};

// With a person (`userID`) and a decoration source handed to its window (or to a widget
// around it; looked up when it is made, moved and first shown), the avatar wears its decoration:
// the widget grows by the decoration's outset on every side, the circle centred, and it
// tells the viewport registry while it is on screen.
class UserAvatar : public QWidget {
    Q_OBJECT
public:
    static inline const QString ringHelp = QStringLiteral("Посмотреть истории");

    explicit UserAvatar(UserAvatarInput input, QWidget* parent = nullptr);
    ~UserAvatar() override;

    // Last name's first character, then the first name's, in full upper case; "?" for none.
    static QString initials(const std::optional<QString>& firstName, const std::optional<QString>& lastName);
    // The photo's address as the current image source resolves it; none when it is
    // missing, empty or not a URL.
    static std::optional<QUrl> photoURL(const std::optional<QString>& url);
    static AvatarLook look(const UserAvatarInput& input, const Palette& palette);
    // The disc and its symbol or initials in `box`, for lists that paint their avatars.
    static void paintLook(QPainter& painter, const QRectF& box, const AvatarLook& look);

    const UserAvatarInput& input() const { return m_input; }
    bool showsPhoto() const { return !m_photo.isNull(); }
    bool isDecorated() const { return m_decorated; }
    const AvatarDecorationState& decoration() const { return m_decoration; }
    // The circle's top-left corner in the widget.
    QPointF circleOrigin() const;
    QSize sizeHint() const override;
    // Wears the source handed to its window now (none: bare).
    void followSource();

Q_SIGNALS:
    // The ring was clicked (or activated by key), with its state then.
    void ringActivated(qelt::AvatarStoryState115 ring);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public:
    // What a viewed ring asks and what it opens, while they are shown.
    QDialog* openChoice() const { return m_choice; }
    QDialog* photoSheet() const { return m_photoSheet; }
    QDialog* statusesSheet() const { return m_statusesSheet; }

private:
    void readDecoration();
    void followSparkles();
    void chooseOpening();
    void openPhoto();
    void openStatuses();
    void paintCircle(QPainter& painter, const std::optional<AvatarLook>& look) const;

    UserAvatarInput m_input;
    QPointer<AvatarDecorationSource> m_source;
    QPointer<QDialog> m_choice;
    QPointer<QDialog> m_photoSheet;
    QPointer<QDialog> m_statusesSheet;
    bool m_decorated = false;
    bool m_followsClock = false;
    bool m_onScreen = false;
    QUuid m_token = QUuid::createUuid();
    AvatarDecorationState m_decoration;
    QImage m_photo;
    // The look last worked out, with the palette it was for: colours cost a few
    // contrast searches, and a repaint rarely changes them.
    mutable std::optional<std::pair<Palette, AvatarLook>> m_look;
    // The photo's, else the look's colours, and the decoration: the rest of the look
    // follows the input, which does not change.
    struct Face {
        qint64 photo;
        QRgb disc, glyph;
        int decoration; // 0 bare, else the decoration's state
        friend bool operator==(const Face&, const Face&) = default;
    };
    PaintCache::Kept<Face> m_face;
};

struct ChatAvatarInput {
    // The chat's title as names, surname first: how a title splits is the chats' rule.
    std::optional<QString> lastName;
    std::optional<QString> firstName;
    std::optional<QString> url;
    bool isDirect = true;
    double radius = 20;
    std::optional<QString> userID;
};

// The one avatar a chat shows.
UserAvatarInput chatAvatarInput(const ChatAvatarInput& chat);

class ChatAvatar : public UserAvatar {
    Q_OBJECT
public:
    explicit ChatAvatar(const ChatAvatarInput& chat, QWidget* parent = nullptr)
        : UserAvatar(chatAvatarInput(chat), parent)
    {
    }
};

} // namespace qelt
