#pragma once
// What the events and polls pages share: the four states of a list page (loading, failed
// with its retry, empty, the list) chosen by one rule, and the running of a page's request
// whose failure goes to the page's notice only while the page is there.

#include "CommunityKit/RemoteDetailsStore.h"
#include "CommunityKit/RemoteListStore.h"
#include "ChatListSync/FamilyHub.h"
#include "Community/CommunityViewContext.h"
#include "SectionKit/CardColumnView.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtWidgets/QStackedWidget>

#include <functional>
#include <optional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace qelt {

class PaneNavigator;
class SectionEmptyView;
class SectionErrorView;
class SectionRefreshButton;
class Toast;

class ListStates final : public QStackedWidget {
    Q_OBJECT
public:
    enum class Shown { loading, failed, empty, list };

    ListStates(QWidget* list, SectionEmptyView* empty, std::function<void()> retry, QWidget* parent = nullptr);
    // A held list shows (also while it reloads or after a failed reload); without one, the
    // error, else the spinner.
    static Shown rule(bool hasItems, bool isEmpty, bool hasError);
    void show(Shown shown, const QString& error = {});
    Shown shown() const { return m_shown; }
    SectionErrorView* errorView() const { return m_error; }

private:
    QWidget* m_list;
    SectionEmptyView* m_empty;
    QWidget* m_loading;
    SectionErrorView* m_error;
    std::function<void()> m_retry;
    Shown m_shown = Shown::loading;
};

// The archives' rows: a title, a date line, a spinner while busy and the menu.
class ArchiveRowModel final : public CardColumnModel {
public:
    struct Row {
        QString id;
        QString title;
        QString line;
        friend bool operator==(const Row&, const Row&) = default;
    };
    static inline const QString menuZone = QStringLiteral("menu");

    void setRows(QList<Row> rows);
    void setBusy(const QSet<QString>& busy) { m_busy = busy; }
    const QList<Row>& rows() const { return m_rows; }
    int count() const override { return int(m_rows.size()); }
    QString key(int index) const override { return m_rows[index].id; }
    quint64 revision(int index) const override;
    CardLayout layout(int index, int width) const override;
    void paint(int index, QPainter& painter, const QRect& card, const CardLayout& layout,
               const CardPaintState& state) const override;
    QString summary(int index) const override;

private:
    QList<Row> m_rows;
    QSet<QString> m_busy;
};

// An archive of the section: its rows in one painted column, each row's menu (details,
// restore, delete forever after its confirmation, none while the row is busy), the header's
// refresh and the four states of a list page. The pages of each section fill in its texts
// and operations; the page holds its store by shared pointer.
class ArchivePage : public QWidget {
    Q_OBJECT
public:
    struct Links {
        QString title;
        QString confirmTitle;
        QString deleteMessage;
        std::function<QList<ArchiveRowModel::Row>()> rows;
        // What opens the row's details, made when its menu opens; none: no menu.
        std::function<std::function<void()>(const QString& key)> details;
        std::function<QCoro::Task<void>(QString key)> restore;
        std::function<QCoro::Task<void>(QString key)> deleteForever;
    };

    ArchivePage(std::shared_ptr<RemoteListStoreBase> store, Links links, PaneNavigator* navigator,
                QWidget* parent = nullptr);
    ~ArchivePage() override;
    CardColumnView* column() const { return m_column; }
    ListStates* states() const { return m_states; }
    Toast* toast() const { return m_toast; }
    // Restore at once; deletion after its confirmation.
    void restore(const QString& key);
    void askDelete(const QString& key);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showMenu(const QString& key, const QPoint& global);
    void storeChanged();

    std::shared_ptr<RemoteListStoreBase> m_store;
    Links m_links;
    ArchiveRowModel m_model;
    CardColumnView* m_column = nullptr;
    ListStates* m_states = nullptr;
    SectionRefreshButton* m_refresh = nullptr;
    Toast* m_toast = nullptr;
};

// One item's details: a centred column of rows made again whenever the details change,
// scrolled, under the header's refresh, with the states of a page that loads (the empty
// state never shows: details are there or not). The pages of each section fill the rows.
class DetailsPage : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString emptySymbol;
        QString emptyTitle;
        int spacing = 6;
        // What the error view's retry asks of the store.
        std::function<void(const std::shared_ptr<RemoteDetailsStoreBase>&)> retry;
    };

    DetailsPage(std::shared_ptr<RemoteDetailsStoreBase> store, Look look, PaneNavigator* navigator,
                QWidget* parent = nullptr);
    // The lines shown, top to bottom.
    QStringList lines() const;

protected:
    void showEvent(QShowEvent* event) override;
    // Fills the emptied rows from the details now held (none: nothing to fill).
    virtual void fillRows() = 0;
    // Rebuilds the rows; the subclass's constructor calls it once it can fill them.
    void rebuild();
    QWidget* body() const { return m_body; }
    QVBoxLayout* rows() const { return m_rows; }

private:
    void storeChanged();

    std::shared_ptr<RemoteDetailsStoreBase> m_store;
    ListStates* m_states = nullptr;
    SectionRefreshButton* m_refresh = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

// The card plate every painted card sits on.
void paintCardPlate(QPainter& painter, const QRect& card);
int wrappedTextHeight(const QFont& font, int width, const QString& text);

// The page frame: the scaffold titled, its trailing controls, the content; the page marked
// as a section page (its Ctrl+R).
QVBoxLayout* framePage(QWidget* page, PaneNavigator* navigator, const QString& title, QWidget* trailing,
                       QWidget* content);
// A wrapped label of plain text (members' texts never render as markup).
QLabel* plainLabel(const QString& text, KitTextStyle style, std::optional<QFont::Weight> weight, const QColor& color,
                   QWidget* parent, bool selectable = false);
// The section's proposals chat, or none without the main window's state.
std::function<void()> proposalsOpener(const CommunityViewContext& context, FamilySection key, PaneNavigator* navigator);

// Runs the request; a failure (not a cancellation) is worded into the toast while it lives.
void runWithNotice(std::function<QCoro::Task<void>()> request, QPointer<Toast> toast);

} // namespace qelt
