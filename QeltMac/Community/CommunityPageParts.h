#pragma once
// What the events and polls pages share: the four states of a list page (loading, failed
// with its retry, empty, the list) chosen by one rule, and the running of a page's request
// whose failure goes to the page's notice only while the page is there.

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
