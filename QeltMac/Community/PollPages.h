/*
 * Two pages stand alone and two build on shared bases. The voting column and the create form are
 * both handed a PollsStore by shared pointer, so either can keep it alive after the other is gone.
 * The archive and the details page inherit their list states, refresh and store handling from
 * ArchivePage and DetailsPage, and add only what concerns polls. The widget pointers start null.
 */
#pragma once
// The polls pages of a family: the polls column (votes, own answers, the administrators'
// archive and deletion), the create form, the archive of polls and one poll's votes.

#include "Community/CommunityPageParts.h"
#include "Community/CommunityViewContext.h"
#include "Community/PollCards.h"
#include "Polls/PollArchiveStore.h"
#include "Polls/PollDetailsStore.h"
#include "Polls/PollDraft.h"
#include "SectionKit/SectionMenus.h"
#include "SectionKit/SectionTextSheet.h"

#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtWidgets/QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace qelt {

class CardColumnView;
class ListStates;
class PaneNavigator;
class PrimaryButton;
class SectionEmptyView;
class SectionHeaderButtons;
class SectionRefreshButton;
class SectionTextSheet;
class Toast;

class VotingView final : public QWidget {
    Q_OBJECT
public:
    VotingView(CommunityViewContext context, std::shared_ptr<PollsStore> store, PaneNavigator* navigator,
               QWidget* parent = nullptr);
    CardColumnView* column() const { return m_column; }
    ListStates* states() const { return m_states; }
    SectionEmptyView* emptyView() const { return m_empty; }
    Toast* toast() const { return m_toast; }
    SectionHeaderButtons* headerButtons() const { return m_buttons; }
    SectionTextSheet* customSheet() const { return m_sheet; }
    void vote(const QString& pollId, const QString& optionId);
    void askCustom(const QString& pollId);
    void confirm(const SectionConfirm& value);

protected:
    // Qt sends a show event whenever the page becomes visible, not once, so work meant for the
    // first appearance has to be told apart from a later return.
    void showEvent(QShowEvent* event) override;

private:
    void storeChanged();
    void showMenu(const QString& pollId, const QPoint& global);

    CommunityViewContext m_context;
    std::shared_ptr<PollsStore> m_store;
    // Guarded: it turns null when the navigator is destroyed, so test it before use, above all
    // after an asynchronous wait.
    QPointer<PaneNavigator> m_navigator;
    PollCardModel m_model;
    CardColumnView* m_column = nullptr;
    SectionEmptyView* m_empty = nullptr;
    ListStates* m_states = nullptr;
    SectionHeaderButtons* m_buttons = nullptr;
    Toast* m_toast = nullptr;
    // Turns null by itself once the sheet is destroyed, so customSheet() may return null.
    QPointer<SectionTextSheet> m_sheet;
    bool m_appeared = false;
};

class CreatePollView final : public QWidget {
    Q_OBJECT
public:
    // The draft is taken by value and kept as a member; draft() hands out a reference that is
    // valid only while the page lives.
    CreatePollView(std::shared_ptr<PollsStore> store, PollDraft draft, PaneNavigator* navigator,
                   QWidget* parent = nullptr);
    const PollDraft& draft() const { return m_draft; }
    QPlainTextEdit* questionField() const { return m_question; }
    QList<QLineEdit*> optionFields() const;
    QList<QToolButton*> removeButtons() const;
    QLabel* deadlineLabel() const { return m_deadline; }
    QToolButton* clearDeadlineButton() const { return m_clear; }
    PrimaryButton* submitButton() const { return m_submit; }
    Toast* toast() const { return m_toast; }
    // Return in option i: the next row's field, else a new row.
    void advance(std::optional<int> from);
    void removeOption(int index);
    void setDeadline(std::optional<Date> deadline);
    void submit();

private:
    // The key does not depend on position, while indexes shift: with three options, removing index
    // 1 turns the former index 2 into index 1.
    struct OptionRow {
        QUuid key;
        QWidget* row = nullptr;
        QLineEdit* field = nullptr;
        QToolButton* remove = nullptr;
    };
    void rebuildOptions();
    void leave();

    std::shared_ptr<PollsStore> m_store;
    PollDraft m_draft;
    QPointer<PaneNavigator> m_navigator;
    QUuid m_entry;
    QPlainTextEdit* m_question = nullptr;
    QVBoxLayout* m_optionRows = nullptr;
    QList<QUuid> m_optionKeys;
    QList<OptionRow> m_rows;
    QLabel* m_deadline = nullptr;
    QToolButton* m_clear = nullptr;
    PrimaryButton* m_submit = nullptr;
    Toast* m_toast = nullptr;
    bool m_saving = false;
};

// Overrides nothing: what is particular to polls reaches the base through the texts and functions
// of ArchivePage::Links.
class PollArchiveView final : public ArchivePage {
    Q_OBJECT
public:
    PollArchiveView(CommunityViewContext context, std::shared_ptr<PollArchiveStore> store, PaneNavigator* navigator,
                    QWidget* parent = nullptr);
};

class PollDetailsView final : public DetailsPage {
    Q_OBJECT
public:
    PollDetailsView(std::shared_ptr<PollDetailsStore> store, PaneNavigator* navigator, QWidget* parent = nullptr);

protected:
    // Reached through rebuild(), which this class's constructor has to call itself: while the base
    // constructor runs, a virtual call does not arrive here yet.
    void fillRows() override;

private:
    // The base keeps its own pointer privately and typed as RemoteDetailsStoreBase; this one keeps
    // the poll type for fillRows(). Bases are initialised before members, so a constructor
    // argument moved into the base would leave this null.
    std::shared_ptr<PollDetailsStore> m_store;
};

} // namespace qelt
