#pragma once
// The polls pages of a family: the polls column (votes, own answers, the administrators'
// archive and deletion), the create form, the archive of polls and one poll's votes.

#include "Community/CommunityPageParts.h"
#include "Community/CommunityViewContext.h"
#include "Community/PollCards.h"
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
    VotingView(CommunityViewContext context, std::shared_ptr<PollsPort> port, PaneNavigator* navigator,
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
    void showEvent(QShowEvent* event) override;

private:
    void storeChanged();
    void showMenu(const QString& pollId, const QPoint& global);

    CommunityViewContext m_context;
    std::shared_ptr<PollsPort> m_port;
    QPointer<PaneNavigator> m_navigator;
    PollCardModel m_model;
    CardColumnView* m_column = nullptr;
    SectionEmptyView* m_empty = nullptr;
    ListStates* m_states = nullptr;
    SectionHeaderButtons* m_buttons = nullptr;
    Toast* m_toast = nullptr;
    QPointer<SectionTextSheet> m_sheet;
    bool m_appeared = false;
};

class CreatePollView final : public CreateFormPage {
    Q_OBJECT
public:
    CreatePollView(std::shared_ptr<PollsPort> port, PollDraft draft, PaneNavigator* navigator,
                   QWidget* parent = nullptr);
    const PollDraft& draft() const { return m_draft; }
    QPlainTextEdit* questionField() const { return m_question; }
    QList<QLineEdit*> optionFields() const;
    QList<QToolButton*> removeButtons() const;
    QLabel* deadlineLabel() const { return m_deadline; }
    QWidget* deadlineLines() const { return m_deadlineLines; }
    QToolButton* clearDeadlineButton() const { return m_clear; }
    // Return in option i: the next row's field, else a new row.
    void advance(std::optional<int> from);
    void removeOption(int index);
    void setDeadline(std::optional<Date> deadline);
    void submit() override;

protected:
    void clearForm() override;

private:
    struct OptionRow {
        QUuid key;
        QWidget* row = nullptr;
        QLineEdit* field = nullptr;
        QToolButton* remove = nullptr;
    };
    void rebuildOptions();

    std::shared_ptr<PollsPort> m_port;
    PollDraft m_draft;
    QPlainTextEdit* m_question = nullptr;
    QVBoxLayout* m_optionRows = nullptr;
    QList<QUuid> m_optionKeys;
    QList<OptionRow> m_rows;
    QLabel* m_deadline = nullptr;
    QWidget* m_deadlineLines = nullptr;
    QToolButton* m_clear = nullptr;
};

class PollArchiveView final : public ArchivePage {
    Q_OBJECT
public:
    PollArchiveView(CommunityViewContext context, std::shared_ptr<PollArchivePort> port, PaneNavigator* navigator,
                    QWidget* parent = nullptr);
};

class PollDetailsView final : public DetailsPage {
    Q_OBJECT
public:
    PollDetailsView(std::shared_ptr<PollDetailsPort> port, PaneNavigator* navigator, QWidget* parent = nullptr);

protected:
    void fillRows() override;

private:
    std::shared_ptr<PollDetailsPort> m_port;
};

} // namespace qelt
