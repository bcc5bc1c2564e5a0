#pragma once
// One line of the calls pane, painted: the avatar, the title (red for a missed incoming
// call), the direction and kind of call with how many calls the line stands for, who
// placed a group call, the time and the round call button of a call that can be placed
// again. The list gives it the hover, the click and the menu; the row reacts to nothing
// itself. Also the centred message the pane shows while it loads, when it is empty and
// when it failed. Main thread only.

#include "CallHistory/CallHistoryGroup098.h"
#include "Values/Date.h"
#include "ViewKit/RowAvatarDecorations.h"
#include "ViewKit/RowPictures.h"

#include <QtCore/QHash>
#include <QtCore/QTimeZone>
#include <QtGui/QStaticText>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace qelt {

class KitSpinner;

// What a row shows of its call, derived from the entry and the name the user keeps for
// the peer of a private chat.
struct CallLogRowFacts {
    QString title;
    bool missedIncoming = false;
    QString directionSymbol;
    QString kindText;
    std::optional<QString> callerLine;
    // None for a system account's chat, which cannot be called.
    std::optional<QString> buttonSymbol;
    QString buttonHelp;

    // `title` is the row's title (the kept name of a private chat's peer, else the server's).
    static CallLogRowFacts of(const CallLogEntry& entry, qsizetype count, const QString& title);
    // The kept name for a private chat's peer; every other chat keeps the server's title.
    using NameLookup = std::function<QString(const std::optional<QString>& userId, const QString& fallback)>;
    static QString titleOf(const CallLogEntry& entry, const NameLookup& names);
};

class CallLogRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kPadX = 16;
    static constexpr int kPadY = 10;
    static constexpr int kAvatar = 48;
    static constexpr int kButton = 40;
    static constexpr int kSeparatorInset = 88;

    // The model's rows answer these roles.
    enum Role { GroupRole = Qt::UserRole + 1, TitleRole, ProgressRole };

    explicit CallLogRowDelegate(QObject* parent = nullptr);

    // The clock and zone of the time stamps.
    void setClock(std::function<Date()> now, QTimeZone zone);
    QString stampText(const CallLogEntry& entry) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The call button of a row drawn in `row`, when the row has one.
    static std::optional<QRect> buttonRect(const QRect& row, const CallLogRowFacts& facts);

    // Forgets what it laid out: after a change of theme, text scale or day.
    void invalidate();

    // The person a row's avatar stands for (a direct call's peer), none for a group's.
    static std::optional<QString> personOf(const QModelIndex& index);
    // Where a row paints its avatar's circle.
    static QRectF avatarCircle(const QRect& row);
    // What each person's avatar wears (presence, stories); none: nothing.
    void setDecorations(const RowAvatarDecorations* decorations) { m_decorations = decorations; }

Q_SIGNALS:
    void photoArrived();

private:
    struct Looks {
        QFont title, kind, caller, stamp;
        double titleHeight = 0, kindHeight = 0, callerHeight = 0, stampHeight = 0;
        // The direction arrow's and the call button's symbol boxes at the text scale in force.
        double arrowBox = 0, buttonSymbolBox = 0;
        QColor text, secondary, missed, hover, divider, buttonFill, buttonInk;
        bool dark = false;
    };
    struct Texts {
        QString id;
        QString title;
        qsizetype count = 0;
        QString stamp;
        int width = 0;
        bool missed = false;
        QStaticText titleText, kindText, callerText, stampText;
        int kindLines = 1;
        double stampWidth = 0;
        CallLogRowFacts facts;
        UserAvatarInput avatar;
        QString avatarKey;
    };
    const Looks& looks() const;
    const Texts& texts(const CallHistoryGroup098& group, const QString& title, int width) const;
    // The round call button with its symbol, drawn once per look.
    void paintButton(QPainter& p, const QRect& button, const QString& symbol) const;
    static int textWidth(int rowWidth, bool button, double stampWidth);

    std::function<Date()> m_now;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    mutable std::optional<Looks> m_looks;
    mutable QHash<QString, Texts> m_texts;
    mutable QHash<qint64, QString> m_stamps;
    RowPictures m_pictures;
    const RowAvatarDecorations* m_decorations = nullptr;
};

// The centred placeholder: a symbol (or, without one, a progress indicator), a title, a
// text and an optional action under them, at most 420 wide.
class CallsLogMessage final : public QWidget {
    Q_OBJECT
public:
    // The message takes `action` as its child.
    CallsLogMessage(std::optional<QString> symbol, const QString& title, const QString& text, QWidget* action,
                    QWidget* parent = nullptr);

    const std::optional<QString>& symbol() const { return m_symbol; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* textLabel() const { return m_text; }
    QWidget* action() const { return m_action; }
    KitSpinner* spinner() const { return m_spinner; }
    QWidget* icon() const { return m_icon; }

private:
    void restyle();

    std::optional<QString> m_symbol;
    QWidget* m_icon = nullptr;
    KitSpinner* m_spinner = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QWidget* m_action = nullptr;
};

} // namespace qelt
