#pragma once
// The calls section: its pane (the title, the button of the technical records, the
// history) and the history list with its search and refresh. The list is a model of
// groups of like calls painted by one delegate; it pages older calls as its end comes
// on screen. A click asks whether to call again and places the call through the
// application's one call road; the row menu offers audio, video and the chat. The
// history it shows is the view's own, made with it. Main thread only.

#include "CallHistory/CallHistoryGroup098.h"
#include "CallHistory/CallDiagnosticsPort.h"
#include "CallHistory/CallsLogPort.h"
#include "CallHistory/ChatCallStarter.h"
#include "CallsLog/CallLogRow.h"
#include "Chats/ChatRoute.h"
#include "ViewKit/PaintedListAccessible.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QListView;
class QStackedWidget;
class QToolButton;

namespace qelt {

class IconButton;
class SearchField;
class Toast;

// What the calls section asks of the application.
struct CallsLogLinks {
    // The history, made for each view.
    std::function<std::unique_ptr<CallsLogPort>()> history;
    // The missed-calls count fetched anew.
    std::function<void()> refreshMissed;
    // The call road, which returns at once and tells how the call went to `placed`, also
    // after the view has gone; none places no call.
    std::function<void(ChatCallRequest, std::function<void(ChatCallOutcome)> placed)> call;
    // The route the chat list makes for the chat, when the list holds it.
    std::function<std::optional<ChatRoute>(const QString& chatId)> listRoute;
    std::function<void(const ChatRoute&)> openChat;
    // The name the user keeps for a person, and the changes of those names.
    CallLogRowFacts::NameLookup names;
    std::function<QMetaObject::Connection(QObject* context, std::function<void()>)> onNamesChanged;
    // The computer woke: the time stamps may be of another day.
    std::function<QMetaObject::Connection(QObject* context, std::function<void()>)> onWake;
    // A call ended and its record reached one of the user's chats: the history has it now.
    std::function<QMetaObject::Connection(QObject* context, std::function<void()>)> onCallRecorded;
    // The technical records, made for each opening of their sheet; none offers no button.
    std::function<std::unique_ptr<CallDiagnosticsPort>()> diagnostics;
    std::function<Date()> now;
    std::optional<QTimeZone> zone;
};

// The groups the list shows, with the title each row shows and searches by, and a last
// row for the progress while an older page exists. It holds the projection it is given
// and the rows of it that match, nothing copied.
class CallsLogModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using Groups = std::vector<CallHistoryGroup098>;
    using Titles = std::vector<QString>;
    using QAbstractListModel::QAbstractListModel;

    void reset(std::shared_ptr<const Groups> groups, std::shared_ptr<const Titles> titles, std::vector<int> rows,
               bool progress);
    // The rows whose title contains the query in any letter case; an empty query keeps all.
    static std::vector<int> matching(const Titles& titles, const QString& query);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The time a row shows, read after its texts; the delegate's, so both say the same.
    void setStamp(std::function<QString(const CallLogEntry&)> stamp) { m_stamp = std::move(stamp); }

    int groupCount() const { return int(m_rows.size()); }
    const CallHistoryGroup098& group(int row) const { return (*m_groups)[std::size_t(m_rows[std::size_t(row)])]; }
    const QString& title(int row) const { return (*m_titles)[std::size_t(m_rows[std::size_t(row)])]; }
    bool hasProgress() const { return m_progress; }

private:
    std::shared_ptr<const Groups> m_groups = std::make_shared<Groups>();
    std::shared_ptr<const Titles> m_titles = std::make_shared<Titles>();
    std::vector<int> m_rows;
    bool m_progress = false;
    std::function<QString(const CallLogEntry&)> m_stamp;
};

// A screen reader reads the list's rows as they are painted: each row pressed as a click,
// its call button inside it, and the row menu.
class CallsLogView final : public QWidget, private PaintedListRows {
    Q_OBJECT
public:
    static inline const QString searchPlaceholder = QStringLiteral("Поиск звонков");
    static inline const QString refreshHelp = QStringLiteral("Обновить");
    static inline const QString callText = QStringLiteral("Позвонить");
    static inline const QString videoText = QStringLiteral("Видеозвонок");
    static inline const QString openChatText = QStringLiteral("Открыть переписку");
    static inline const QString untitledChat = QStringLiteral("Чат");

    explicit CallsLogView(CallsLogLinks links, QWidget* parent = nullptr);
    ~CallsLogView() override;

    CallsLogPort& store() const { return *m_store; }
    SearchField* searchField() const { return m_search; }
    QToolButton* refreshButton() const { return m_refresh; }
    QListView* listView() const { return m_list; }
    CallsLogModel& model() const { return *m_model; }
    CallLogRowDelegate& delegate() const { return *m_delegate; }
    // The placeholder shown instead of the list; none while the list shows.
    CallsLogMessage* message() const { return m_message; }
    Toast* toast() const { return m_toast; }
    const std::optional<QString>& toastText() const { return m_toastText; }

    // The groups the list shows after the search.
    std::vector<CallHistoryGroup098> visibleGroups() const;

    void askToRecall(const CallLogEntry& entry);
    void chooseRecall(const CallLogEntry& entry, bool video);
    // The call asked for waits for the user's answer.
    const std::optional<CallLogEntry>& prompt() const { return m_prompt; }
    QMessageBox* promptBox() const { return m_promptBox; }
    void recall(const CallLogEntry& entry);
    void openChat(const CallLogEntry& entry);
    // The row menu of a group's newest call.
    QMenu* makeMenu(const CallLogEntry& entry, QWidget* parent);

    // The rows' time stamps are drawn again for the current day.
    void dayChanged();
    const QTimer& midnightTimer() const { return m_midnight; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<PaintedListRow> accessibleRows() const override;
    void pressRow(const QString& id) override;
    void showRowMenu(const QString& id) override;
    void pressPart(const QString& rowId, const QString& partId) override;
    // The row of the group with this id, -1 when it is not shown.
    int rowOf(const QString& groupId) const;
    void popupMenu(int row);

    void project();
    void refilter();
    void showState();
    void pageIfNeeded();
    void placeProgress();
    void armMidnight();
    void showPrompt();
    void restyle();

    CallsLogLinks m_links;
    std::unique_ptr<CallsLogPort> m_store;
    SearchField* m_search = nullptr;
    QToolButton* m_refresh = nullptr;
    // The button's icon side at a text scale of 1.
    int m_refreshIconSide = 16;
    QStackedWidget* m_stack = nullptr;
    QListView* m_list = nullptr;
    CallsLogModel* m_model = nullptr;
    CallLogRowDelegate* m_delegate = nullptr;
    CallsLogMessage* m_message = nullptr;
    Toast* m_toast = nullptr;
    std::optional<QString> m_toastText;
    std::shared_ptr<const CallsLogModel::Groups> m_groups = std::make_shared<CallsLogModel::Groups>();
    std::shared_ptr<const CallsLogModel::Titles> m_titles = std::make_shared<CallsLogModel::Titles>();
    // What the search matches: the phone book's name of the newest call's peer, for every kind of chat.
    CallsLogModel::Titles m_searchNames;
    int m_shownState = -1;
    std::optional<CallLogEntry> m_prompt;
    std::optional<bool> m_videoOverride;
    QPointer<QMessageBox> m_promptBox;
    QTimer m_midnight;
};

// The whole section: the header with "Звонки" and the technical records' button, a
// line, and the history.
class CallsLogPane final : public QWidget {
    Q_OBJECT
public:
    explicit CallsLogPane(CallsLogLinks links, QWidget* parent = nullptr);

    CallsLogView* view() const { return m_view; }
    IconButton* diagnosticsButton() const { return m_diagnosticsButton; }
    // The technical records while their sheet is open.
    QDialog* diagnostics() const { return m_diagnostics; }
    void showDiagnostics();

private:
    void restyle();

    std::function<std::unique_ptr<CallDiagnosticsPort>()> m_makeDiagnostics;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    IconButton* m_diagnosticsButton = nullptr;
    QWidget* m_line = nullptr;
    CallsLogView* m_view = nullptr;
    QPointer<QDialog> m_diagnostics;
};

} // namespace qelt
