#pragma once
// Another person's card, as a sheet or in the people section: avatar, name and login,
// the details the person opened to others, and "Написать", "Позвонить", "Пожаловаться"
// and the block toggle.
// Loading and opening the chat are the card port's; blocking and reporting go to the
// application's safety flows through `UserCardLinks`.

#include "Account/BlockedUser.h"
#include "Account/UserCardPort.h"
#include "Chats/ChatRoute.h"
#include "Chats/ReportTarget.h"
#include "Reports/SafetyActionTexts.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace qelt {

class Toast;

// A button of the card: its symbol (or a spinner while its action runs) and its title,
// on a filled or outlined capsule, or bare as the safety row's.
class CardActionButton final : public QPushButton {
    Q_OBJECT
public:
    enum class Face { filled, outlined, bare };
    CardActionButton(const QString& title, const QString& symbol, Face face, QWidget* parent = nullptr);
    // The least height of a capsule.
    void setMinimumCapsuleHeight(int height);
    // The theme's colour a bare button is drawn in, read when it paints: a theme change
    // shows at once.
    void setColor(QColor KitColors::*role);
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    // The gap between the symbol and the title, where it is not the face's own.
    void setMarkGap(int gap);
    const QString& symbol() const { return m_symbol; }
    // The mark's box: the symbol takes its title's text style, at the text scale.
    double markSide() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    KitTextStyle titleStyle() const { return m_face == Face::bare ? KitTextStyle::subheadline : KitTextStyle::body; }
    QFont titleFont() const;
    int markGap() const { return m_markGap.value_or(m_face == Face::bare ? 6 : 8); }
    QString m_symbol;
    Face m_face;
    QColor KitColors::*m_color = &KitColors::primary;
    int m_minCapsuleHeight = 36;
    std::optional<int> m_markGap;
    bool m_loading = false;
    int m_spinTimer = 0;
    int m_spinStep = 0;
};

// What the sheet asks of the application. Empty members do nothing (an empty call
// action says calls are not here yet).
struct UserCardLinks {
    std::function<bool(const QString& userId)> isBlocked;
    // A block or unblock of the person is running.
    std::function<bool(const QString& userId)> blockBusy;
    // What the server said of the person, for the local block list.
    std::function<void(const QString& userId, bool blocked, const QString& name)> noteBlocked;
    // Asks first, then blocks.
    std::function<void(const BlockedUser& user)> confirmBlock;
    std::function<void(const QString& userId, const QString& name)> unblock;
    // Presents the report over `over` (the person card, which stays open); the user card
    // closes first and passes none.
    std::function<void(const ReportTarget& target, QWidget* over)> report;
    std::function<void(const ChatRoute& route)> openChat;
    // The direct chat with the person the chat list already holds; it opens without a request.
    std::function<std::optional<ChatRoute>(const QString& userId)> directChat;
    // A new chat was opened: the list fetches it soon.
    std::function<void()> refreshChats;
    std::function<void(const ChatRoute& route)> startCall;
    // The phone book's name for the person, if any.
    std::function<std::optional<QString>(const QString& userId)> contactName;
};

class PersonCardView final : public QWidget {
    Q_OBJECT
public:
    static inline const QString doneText = QStringLiteral("Закрыть");
    static constexpr int kSheetWidth = 440, kSheetHeight = 600;
    static inline const QString& reportText = SafetyActionTexts::report;
    static inline const QString& blockText = SafetyActionTexts::block;
    static inline const QString& unblockText = SafetyActionTexts::unblock;
    static inline const QString writeHelp = QStringLiteral("Открыть личный чат");
    static inline const QString callHelp = QStringLiteral("Голосовой звонок");
    static inline const QString reportSoonText = QStringLiteral("Скоро в версии для Linux");

    // Which sheet the card is: the person card of the people, feed and status panes, or
    // the user card that the chat pane and the global search open, which is smaller,
    // closes with "Готово" and hands its report to the application's safety flows.
    enum class Sheet { person, user };
    static inline const QString userDoneText = QStringLiteral("Готово");
    static constexpr int kUserSheetWidth = 420, kUserSheetHeight = 520;
    static inline const QString callSoonText = QStringLiteral("Скоро в версии для Linux");

    // The chat action under way: one at a time per card.
    enum class Action { write, call };

    // What the action and safety rows offer for the person.
    struct Actions {
        bool shown = false; // the signed-in user's own card has none
        bool chatEnabled = false;
        QString toggleText;
        QString toggleSymbol; // empty while the block list is busy with the person
        bool toggleEnabled = false;
        bool toggleInPrimary = false; // else in the danger colour
        friend bool operator==(const Actions&, const Actions&) = default;
    };
    static Actions actions(bool isMe, bool blocked, bool chatBusy, bool blockBusy);

    // The sheet loads the card when first shown. Without `close` it is the card embedded
    // in a pane: no close button, and opening a chat leaves it in place.
    PersonCardView(std::unique_ptr<UserCardPort> store, UserCardLinks links, std::function<void()> close,
                  QWidget* parent = nullptr, Sheet sheet = Sheet::person);
    ~PersonCardView() override;

    UserCardPort& store() const { return *m_store; }
    Sheet sheet() const { return m_sheet; }
    // The block list changed: the rows follow it.
    void refresh();

    QPushButton* doneButton() const { return m_done; }
    CardActionButton* writeButton() const { return m_write; }
    CardActionButton* callButton() const { return m_call; }
    CardActionButton* reportButton() const { return m_report; }
    CardActionButton* blockButton() const { return m_block; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* loginLabel() const { return m_login; }
    QLabel* messageLabel() const { return m_message; }
    QWidget* detailsBox() const { return m_details; }
    Toast* toast() const { return m_toast; }
    bool isBusy() const { return m_busy.has_value(); }
    std::optional<Action> busyAction() const { return m_busy; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void restyleDetails();
    void write();
    void call();
    void reportPerson();
    void toggleBlock();
    void loadEnded();
    // The end of a write or a call: the buttons free again, a refusal said; the chat it found, if any.
    static const DirectChatTarget* settled(const QPointer<PersonCardView>& self, const DirectChatOutcome& outcome);

    std::unique_ptr<UserCardPort> m_store;
    UserCardLinks m_links;
    std::function<void()> m_close;
    Sheet m_sheet = Sheet::person;
    std::optional<Action> m_busy;
    bool m_loadStarted = false;
    // What was shown when the running load began.
    FetchState<PublicProfile> m_beforeLoad = FetchState<PublicProfile>::idle();
    QPushButton* m_done = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_login = nullptr;
    QWidget* m_details = nullptr;
    CardActionButton* m_write = nullptr;
    CardActionButton* m_call = nullptr;
    CardActionButton* m_report = nullptr;
    CardActionButton* m_block = nullptr;
    Toast* m_toast = nullptr;
};

} // namespace qelt
