#pragma once
// What the events and polls pages share: the four states of a list page (loading, failed
// with its retry, empty, the list) chosen by one rule, the archive and details pages, the
// create form's frame and its date and time picker, and a port's notices in the page's toast.

#include "Account/SectionKey.h"
#include "Community/CommunityViewContext.h"
#include "SectionKit/CardColumnView.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtWidgets/QStackedWidget>

#include <functional>
#include <optional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace qelt {

class PaneNavigator;
class PrimaryButton;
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
    void setSpinStep(int step) { m_spinStep = step; }
    const QList<Row>& rows() const { return m_rows; }
    int count() const override { return int(m_rows.size()); }
    QString key(int index) const override { return m_rows[index].id; }
    quint64 revision(int index) const override;
    CardLayout layout(int index, int width) const override;
    void paint(int index, QPainter& painter, const QRect& card, const CardLayout& layout,
               const CardPaintState& state) const override;
    QString summary(int index) const override;

private:
    int textWidth(const Row& row, int width) const;

    QList<Row> m_rows;
    QSet<QString> m_busy;
    int m_spinStep = 0;
};

// An archive of the section: its rows in one painted column, each row's menu (details,
// restore, delete forever after its confirmation, none while the row is busy), the header's
// refresh and the four states of a list page. The pages of each section fill in its texts
// and rows; the page holds its port by shared pointer.
class ArchivePage : public QWidget {
    Q_OBJECT
public:
    struct Links {
        QString title;
        QString archiveMessage;
        QString deleteMessage;
        std::function<QList<ArchiveRowModel::Row>()> rows;
        // What opens the row's details, made when its menu opens; none: no menu.
        std::function<std::function<void()>(const QString& key)> details;
    };

    ArchivePage(std::shared_ptr<CommunityArchivePort> port, Links links, PaneNavigator* navigator,
                QWidget* parent = nullptr);
    ~ArchivePage() override;
    CardColumnView* column() const { return m_column; }
    ListStates* states() const { return m_states; }
    Toast* toast() const { return m_toast; }
    // Restore at once; deletion after its confirmation.
    void restore(const QString& key);
    void askDelete(const QString& key);
    // The busy rows' spinners turn while any row is busy.
    bool isSpinning() const { return m_spin.isTurning(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showMenu(const QString& key, const QPoint& global);
    void storeChanged();

    std::shared_ptr<CommunityArchivePort> m_port;
    Links m_links;
    ArchiveRowModel m_model;
    CardColumnView* m_column = nullptr;
    ListStates* m_states = nullptr;
    SectionRefreshButton* m_refresh = nullptr;
    Toast* m_toast = nullptr;
    SpinnerSteps m_spin;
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
    };

    DetailsPage(std::shared_ptr<CommunityDetailsPort> port, Look look, PaneNavigator* navigator,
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

    std::shared_ptr<CommunityDetailsPort> m_port;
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
// The section's proposals chat, opened for the page's family, or none without the main window's state.
std::function<void()> proposalsOpener(const CommunityViewContext& context, SectionKey key,
                                      std::optional<QString> familyId, PaneNavigator* navigator);

// The port's notices in the toast while both are there.
void showNotices(const CommunityListPort* port, Toast* toast);

// A create form of a section: the fields in a centred column that narrows with the pane and
// never scrolls sideways, the submit button under them (Ctrl+Return anywhere in the form),
// one request at a time, and its end: a made item leaves the form, though only a form still
// on top of its stack; a failure's text in the notice.
class CreateFormPage : public QWidget {
    Q_OBJECT
public:
    PrimaryButton* submitButton() const { return m_submit; }
    Toast* toast() const { return m_toast; }
    bool isSaving() const { return m_saving; }
    virtual void submit() = 0;

protected:
    CreateFormPage(PaneNavigator* navigator, QWidget* parent);
    QWidget* form() const { return m_form; }
    QVBoxLayout* column() const { return m_column; }
    // A group of the column whose items stand closer together than the column's own.
    QVBoxLayout* block(int spacing);
    // Under the fields, once they are in: the submit button, and the page framed.
    void finish(const QString& title, const QString& submitText, const QString& submitTip);
    // The request has started: busy until ended() is told.
    void startSaving();
    void ended(bool created, const QString& error);
    // A made item with nowhere to leave to: a fresh form, not one stuck busy.
    virtual void clearForm() = 0;

private:
    void leave();

    QPointer<PaneNavigator> m_navigator;
    QUuid m_entry;
    QWidget* m_scroll = nullptr;
    QWidget* m_form = nullptr;
    QVBoxLayout* m_column = nullptr;
    PrimaryButton* m_submit = nullptr;
    Toast* m_toast = nullptr;
    bool m_saving = false;
};

// The picker of one moment in the range under the anchor; a cancel (Escape, "Отмена", the
// window's close) changes nothing, "Готово" tells the moment picked.
void openDateTimePicker(const QString& title, const QDateTime& lowest, const QDateTime& highest,
                        const QDateTime& value, QWidget* anchor, std::function<void(const QDateTime&)> picked);

} // namespace qelt
