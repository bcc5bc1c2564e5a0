/*
 * Builds the poll pages: the column of cards, the form for a new poll, the archive and the list of
 * one poll's votes. Each page holds a shared port, sends the user's actions to it and draws what
 * the port holds. In the column, a change in the port's state refills the card model and reloads
 * the cards, while presses come back as a poll id and a zone name. The form writes every edit into
 * a draft at once, and submitting checks and sends that draft rather than the widgets. Dates are
 * shown and picked in the system's time zone.
 */
#include "Community/PollPages.h"

#include "Community/CommunityOpeners.h"
#include "Community/CommunityPageParts.h"
#include "CommunityKit/CommunityText.h"
#include "PaneNavigation/PaneNavigator.h"
#include "Events/EventsText.h"
#include "Polls/PollsText.h"
#include "SectionKit/SectionDateTimePicker.h"
#include "SectionKit/SectionLayout.h"
#include "SectionKit/SectionStates.h"
#include "SectionKit/SectionTextSheet.h"
#include "ViewKit/ElidedLabel.h"
#include "ViewKit/FormControls.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/PlainPushButton.h"
#include "ViewKit/SymbolMark.h"
#include "ViewKit/Toast.h"
#include "ViewKit/ViewTheme.h"
#include "ViewKit/KitAccessible.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QShortcut>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace qelt {

namespace {
QTimeZone zone() { return QTimeZone::systemTimeZone(); }
// Date counts microseconds and Qt milliseconds, so the integer division drops the rest: 1 500 999
// becomes 1500, and fromQt turns that back into 1 500 000. A Date taken there and back can
// therefore differ by up to 999 microseconds and should not be compared for equality with the one
// it came from.
QDateTime toQt(Date d) { return QDateTime::fromMSecsSinceEpoch(d.microsecondsSinceEpoch / 1000, zone()); }
Date fromQt(const QDateTime& value) { return Date{value.toMSecsSinceEpoch() * 1000}; }

// The button's symbol in a colour of the theme in force, set in the system font at the text
// scale, redrawn when the theme changes. A symbol beside a text grows its room with it; one
// in a fixed frame keeps the frame.
enum class IconRoom { fixed, grows };
void drawThemedIcon(QAbstractButton* button, const QString& symbol, double pointSize, QSizeF canvas,
                    QColor KitColors::*role, KitIcons::Weight weight = KitIcons::Weight::regular,
                    IconRoom room = IconRoom::fixed)
{
    // The role is a pointer to a member, not a colour, so each run looks the colour up again in
    // the theme in force. A QColor captured here would stay that of the theme the button was made
    // under.
    auto draw = [button, symbol, pointSize, canvas, role, weight, room] {
        const double scale = ViewTheme::current().textScale();
        // At a text scale of 1.25 a growing 16×16 canvas becomes 20×20, and a fixed one of 28×28
        // stays as it is. The symbol's own point size is scaled in both cases, so a fixed canvas
        // needs room to spare for large text.
        const QSizeF size = room == IconRoom::grows ? QSizeF(std::round(canvas.width() * scale),
                                                             std::round(canvas.height() * scale))
                                                    : canvas;
        button->setIconSize(size.toSize());
        button->setIcon(KitIcons::drawnIcon(symbol, pointSize * scale, size, ViewTheme::current().colors().*role, weight));
    };
    draw();
    // The button is the connection's context, so the connection ends with it and the raw pointer
    // in the lambda is not used after the button's destruction.
    QObject::connect(&ViewTheme::current(), &ViewTheme::changed, button, draw);
}
} // namespace

// The polls column.

VotingView::VotingView(CommunityViewContext context, std::shared_ptr<PollsPort> port, PaneNavigator* navigator,
                       QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_port(std::move(port)), m_navigator(navigator)
{
    setObjectName(QStringLiteral("votingPage"));
    m_column = new CardColumnView(SectionMetrics::columnMaxWidth);
    m_column->setAccessibleName(PollsText::title);
    m_column->setModel(&m_model);
    m_empty = new SectionEmptyView(QStringLiteral("checkmark.rectangle.stack"), PollsText::empty,
                                   PollsText::emptyHint(m_context.isAdmin()));
    // The lambda holds a bare pointer and leans on m_port, the view's own shared pointer, to keep
    // the port alive.
    m_states = new ListStates(m_column, m_empty, [port = m_port.get()] { port->refreshSoon(); });
    QPointer<VotingView> self(this);
    // Stays empty unless the user is an administrator, and the header buttons then receive an
    // empty function. This is settled once, at construction, while the card model is told the
    // administrator flag again at each storeChanged.
    std::function<void()> archive;
    if (m_context.isAdmin())
        archive = [self] {
            if (self)
                CommunityPages::openPollArchive(self->m_context, self->m_navigator);
        };
    m_buttons = new SectionHeaderButtons(SectionKey::voting, m_port->isLoading(),
                                         [port = m_port.get()] { port->refreshSoon(); }, std::move(archive),
                                         proposalsOpener(m_context, SectionKey::voting, m_port->familyId(), navigator));
    framePage(this, navigator, PollsText::title, m_buttons, m_states);
    new SectionActionButton(CommunityText::create, QStringLiteral("plus"), [self] {
        if (self)
            CommunityPages::openCreatePollForm(self->m_context, self->m_port, self->m_navigator);
    }, this);
    m_toast = new Toast(this);
    showNotices(m_port.get(), m_toast);
    // Presses arrive as a zone name, the same names PollCardModel gives its zones. The two fixed
    // names are compared whole; an option's zone is the prefix plus its id, so even an option with
    // the id «custom» has the zone «option:custom» and cannot be taken for the custom one.
    connect(m_column, &CardColumnView::zoneActivated, this, [this](const QString& pollId, const QString& zone) {
        if (zone == PollCardModel::menuZone) {
            // The zone's rectangle is taken in the viewport's coordinates, so it is mapped through
            // the viewport and not through the column. The menu opens at the zone's lower left
            // corner.
            showMenu(pollId, m_column->viewport()->mapToGlobal(m_column->zoneRect(pollId, zone).bottomLeft()));
            return;
        }
        if (zone == PollCardModel::customZone) {
            askCustom(pollId);
            return;
        }
        // The prefix is 7 characters long, so «option:a1» gives the id «a1». The 7 has to change
        // together with PollCardModel::optionZone.
        if (zone.startsWith(QStringLiteral("option:")))
            vote(pollId, zone.mid(7));
    });
    // This way in does not pass the menu zone, which is why showMenu checks for an administrator
    // itself.
    connect(m_column, &CardColumnView::contextMenuRequested, this, &VotingView::showMenu);
    connect(m_port.get(), &CommunityListPort::stateChanged, this, &VotingView::storeChanged);
    // Called once by hand so that the page shows the port's present state without waiting for its
    // next signal. It uses the model, the states and the header buttons, so it has to come after
    // they are made.
    storeChanged();
}

// Brings the whole page in line with the port. An optional without a value means there is no list
// yet, while an empty list means there are no polls; the two are passed to the rule separately,
// together with whether loading failed.
void VotingView::storeChanged()
{
    const auto& items = m_port->items();
    m_states->show(ListStates::rule(items.has_value(), items && items->isEmpty(), m_port->loadError().has_value()),
                   m_port->loadError().value_or(QString()));
    // The refresh button shows loading only when a list is already there. During a first load it
    // stays still, and the page's states stand for the wait.
    m_buttons->refreshButton()->setLoading(m_port->isLoading() && items);
    // The administrator flag, the polls and the busy ids all go into the model before the single
    // reload, so the cards are never laid out from a mix of old and new state.
    m_model.setAdmin(m_context.isAdmin());
    m_model.setPolls(items.value_or(QList<Poll>()));
    m_model.setBusy(m_port->busyIds());
    m_column->reload();
}

// Changes nothing on the screen itself: the cards follow when the port emits stateChanged and
// storeChanged refills the model.
void VotingView::vote(const QString& pollId, const QString& optionId)
{
    m_port->vote(pollId, optionId);
}

void VotingView::askCustom(const QString& pollId)
{
    // One sheet at a time, and none at all for a poll the port does not allow a vote in.
    if (m_sheet || !m_port->canVote(pollId))
        return;
    // The callback may run late, so it watches the view through a QPointer but owns a share of the
    // port. If the view has gone, closing the sheet is skipped and the text can still be sent.
    QPointer<VotingView> self(this);
    std::shared_ptr<PollsPort> port = m_port;
    auto* sheet = new SectionTextSheet(
        PollsText::customOption, PollsText::customHint, PollsText::vote, false, PollsText::customMaxLength,
        [self, port, pollId](std::optional<QString> text) {
            // Closing comes first, whether or not there is a text. With WA_DeleteOnClose Qt
            // deletes the sheet later, from the event loop, so the port and the id captured here
            // still stand for the vote that follows.
            if (self && self->m_sheet)
                self->m_sheet->close();
            // Only a text that is not blank goes out.
            if (text)
                port->voteCustom(pollId, *text);
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void VotingView::showMenu(const QString& pollId, const QPoint& global)
{
    // The card's menu button and the context menu both end here. A poll that has left the model
    // since the press opens nothing.
    if (!m_context.isAdmin() || !m_model.poll(pollId))
        return;
    // The actions carry the poll's id and not its row, because the list can be refilled while the
    // menu is open. The QPointer covers the view going away in that time.
    QPointer<VotingView> self(this);
    QMenu* menu = sectionMenu(
        {SectionMenuItem::make(CommunityText::details, QStringLiteral("info.circle"), false,
                               [self, pollId] {
                                   if (self)
                                       CommunityPages::openPollDetails(self->m_context, pollId, self->m_navigator);
                               }),
         SectionMenuItem::make(CommunityText::archiveAction, QStringLiteral("archivebox"), false,
                               [self, pollId] {
                                   if (self)
                                       self->confirm({SectionConfirm::Kind::archive, pollId});
                               }),
         SectionMenuItem::make(CommunityText::deleteForever, QStringLiteral("trash"), true,
                               [self, pollId] {
                                   if (self)
                                       self->confirm({SectionConfirm::Kind::deleteForever, pollId});
                               })},
        m_column);
    // popup returns at once and leaves the menu open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

// Asks before either action. The answer's callback holds the port and not the view, and acts on
// the item that was shown in the question.
void VotingView::confirm(const SectionConfirm& value)
{
    std::shared_ptr<PollsPort> port = m_port;
    sectionConfirm(this, value, PollsText::archiveMessage, PollsText::deleteForeverMessage,
                   [port](const SectionConfirm& shown) {
                       // showMenu sends two kinds here. The else branch deletes for good whatever
                       // is not an archive request, so a new kind needs its own branch before it.
                       if (shown.kind == SectionConfirm::Kind::archive)
                           port->archive(shown.itemId);
                       else
                           port->deleteForever(shown.itemId);
                   });
}

void VotingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Only a show made by the program itself goes on to load.
    if (event->spontaneous())
        return;
    // Loading is asked for each time the page is shown again, but the polls are marked as seen
    // just once in the life of this view, guarded by m_appeared.
    m_port->load();
    if (!m_appeared) {
        m_appeared = true;
        m_port->markSeen();
    }
}

// The create form.

CreatePollView::CreatePollView(std::shared_ptr<PollsPort> port, PollDraft draft, PaneNavigator* navigator,
                               QWidget* parent)
    : CreateFormPage(navigator, parent), m_port(std::move(port)), m_draft(std::move(draft))
{
    setObjectName(QStringLiteral("createPoll"));
    const KitColors& colors = ViewTheme::current().colors();
    QWidget* form = this->form();
    QVBoxLayout* column = this->column();

    QVBoxLayout* questionBlock = block(5);
    questionBlock->addWidget(plainLabel(PollsText::questionLabel, KitTextStyle::subheadline, std::nullopt, colors.textSecondary, form));
    m_question = new QPlainTextEdit(m_draft.question, form);
    m_question->setAccessibleName(PollsText::questionLabel);
    // Each edit goes straight into the draft, which is what submit checks and sends. An input
    // added to this form needs the same link, or its value is never sent.
    connect(m_question, &QPlainTextEdit::textChanged, this, [this] { m_draft.question = m_question->toPlainText(); });
    QWidget* questionBox = InputBox::holding(m_question, QMargins(6, 6, 6, 6), form);
    questionBox->setFixedHeight(70);
    questionBlock->addWidget(questionBox);

    QVBoxLayout* optionsBlock = block(8);
    QLabel* optionsHeader = plainLabel(PollsText::optionsHeader, KitTextStyle::body, QFont::DemiBold, colors.sectionTint, form);
    setTextColor(optionsHeader, &KitColors::sectionTint);
    setAccessibleLeaf(optionsHeader, QAccessible::Heading);
    optionsHeader->setAccessibleName(optionsHeader->text());
    optionsBlock->addWidget(optionsHeader);
    m_optionRows = new QVBoxLayout;
    m_optionRows->setSpacing(8);
    optionsBlock->addLayout(m_optionRows);
    // One key for each option the draft starts with. They must exist before rebuildOptions, which
    // asserts that both lists have the same length.
    for (qsizetype i = 0; i < m_draft.options.size(); ++i)
        m_optionKeys << QUuid::createUuid();
    rebuildOptions();
    auto* add = new PlainPushButton(PollsText::addOption, form);
    add->setObjectName(QStringLiteral("addOption"));
    add->setMinimumHeight(30);
    followTextStyle(add, KitTextStyle::body, QFont::Medium);
    drawThemedIcon(add, QStringLiteral("plus"), 14, QSizeF(16, 16), &KitColors::sectionTint, KitIcons::Weight::medium,
                   IconRoom::grows);
    // The palette holds a plain colour, so it is set once now and again at each theme change, with
    // the button as the connection's context.
    auto inkAdd = [add] {
        QPalette addInk = add->palette();
        addInk.setColor(QPalette::ButtonText, ViewTheme::current().colors().sectionTint);
        add->setPalette(addInk);
    };
    inkAdd();
    connect(&ViewTheme::current(), &ViewTheme::changed, add, inkAdd);
    // No starting row is given, so advance goes straight to adding an option.
    connect(add, &QPushButton::clicked, this, [this] { advance(std::nullopt); });
    optionsBlock->addWidget(add, 0, Qt::AlignLeft);

    // The line keeps 2 of its own above and below, over the column's spacing.
    auto* dividerBox = new QWidget(form);
    auto* dividerPadding = new QVBoxLayout(dividerBox);
    dividerPadding->setContentsMargins(0, 2, 0, 2);
    dividerPadding->addWidget(new HubDivider(0, dividerBox));
    column->addWidget(dividerBox);
    QVBoxLayout* switches = block(12);
    for (HubToggleRow* toggle :
         {new HubToggleRow(PollsText::votesPublicTitle, PollsText::votesPublicSubtitle, std::nullopt, colors.primary,
                           HubBinding{[this] { return m_draft.votesPublic; },
                                      [this](bool on) { m_draft.votesPublic = on; }},
                           form),
          new HubToggleRow(PollsText::allowCustomTitle, PollsText::allowCustomSubtitle, std::nullopt, colors.primary,
                           HubBinding{[this] { return m_draft.allowCustom; },
                                      [this](bool on) { m_draft.allowCustom = on; }},
                           form)}) {
        toggle->useFormLook();
        switches->addWidget(toggle);
    }

    auto* deadlineRow = new InputBox(form);
    auto* deadlineLine = new QHBoxLayout(deadlineRow);
    deadlineRow->setObjectName(QStringLiteral("deadlineRow"));
    deadlineRow->setMinimumHeight(44);
    deadlineLine->setContentsMargins(10, 6, 10, 6);
    deadlineLine->setSpacing(10);
    deadlineLine->addWidget(SymbolMark::atBodySize(QStringLiteral("clock"), colors.textSecondary, 18, deadlineRow));
    // The title and the deadline are read as one element.
    m_deadlineLines = new QWidget(deadlineRow);
    setAccessibleLeaf(m_deadlineLines, QAccessible::StaticText);
    auto* deadlineText = new QVBoxLayout(m_deadlineLines);
    deadlineText->setContentsMargins(0, 0, 0, 0);
    deadlineText->setSpacing(2);
    deadlineText->addWidget(plainLabel(PollsText::deadlineTitle, KitTextStyle::body, std::nullopt, colors.text, m_deadlineLines));
    m_deadline = plainLabel(m_draft.deadlineText(zone()), KitTextStyle::subheadline, std::nullopt, colors.textSecondary, m_deadlineLines);
    m_deadline->setObjectName(QStringLiteral("deadlineText"));
    deadlineText->addWidget(m_deadline);
    deadlineLine->addWidget(m_deadlineLines, 1);
    m_clear = new QToolButton(deadlineRow);
    m_clear->setObjectName(QStringLiteral("clearDeadline"));
    m_clear->setAutoRaise(true);
    m_clear->setIconSize(QSize(28, 28));
    drawThemedIcon(m_clear, QStringLiteral("xmark.circle.fill"), 15, QSizeF(28, 28), &KitColors::textSecondary);
    m_clear->setToolTip(PollsText::noDeadline);
    m_clear->setAccessibleName(PollsText::noDeadline);
    m_clear->setFixedSize(28, 28);
    connect(m_clear, &QToolButton::clicked, this, [this] { setDeadline(std::nullopt); });
    deadlineLine->addWidget(m_clear);
    auto* pick = new QPushButton(EventsText::pick, deadlineRow);
    deadlineLine->addWidget(pick);
    // The range is worked out at each press, because it depends on the current moment and the form
    // may stay open for long. The picker starts from the deadline already set, or else from the
    // draft's initial day with no hour or minute given.
    connect(pick, &QPushButton::clicked, this, [this, pick] {
        const Date now = Date::now();
        const auto [low, high] = PollDraft::deadlineRange(now);
        const Date start = m_draft.closesAt ? *m_draft.closesAt
                                            : PollDraft::deadline(m_draft.initialDeadlineDay(now), std::nullopt, std::nullopt, zone());
        openDateTimePicker(PollsText::deadlineTitle, toQt(low), toQt(high), toQt(start), pick,
                           [this](const QDateTime& value) {
                               // The picked value is split into its day, hour and minute, so 18:45
                               // goes on as 18 and 45, and its seconds are not passed. The hour is
                               // read in the picker's zone and given back with zone(), the same
                               // zone toQt used for the picker's bounds.
                               setDeadline(PollDraft::deadline(fromQt(value), value.time().hour(), value.time().minute(),
                                                               zone()));
                           });
    });
    column->addWidget(deadlineRow);
    // Run once the labels and the clear button exist, since it touches all of them. It gives the
    // row its spoken name and hides the button when the draft has no deadline.
    setDeadline(m_draft.closesAt);

    finish(PollsText::createTitle, PollsText::submit, PollsText::submit + QStringLiteral(" (Ctrl+Return)"));
    connect(m_port.get(), &PollsPort::createEnded, this, &CreatePollView::ended);
}

// The fields come in the draft's order, as rebuildOptions refills m_rows in the order of the keys.
// The pointers belong to the rows and die with them.
QList<QLineEdit*> CreatePollView::optionFields() const
{
    QList<QLineEdit*> fields;
    for (const OptionRow& row : m_rows)
        fields << row.field;
    return fields;
}

QList<QToolButton*> CreatePollView::removeButtons() const
{
    QList<QToolButton*> buttons;
    for (const OptionRow& row : m_rows)
        buttons << row.remove;
    return buttons;
}

void CreatePollView::rebuildOptions()
{
    // The rows follow the draft and its keys, which never differ in length.
    Q_ASSERT(m_optionKeys.size() == m_draft.options.size());
    // A row is known by its key, not by its position. With keys A, B, C and B removed, the widgets
    // of A and C are kept with their text and cursor, and only B's row is dropped. It goes by
    // deleteLater because its own remove button may still be in the middle of its click signal.
    QList<OptionRow> kept;
    for (const OptionRow& row : m_rows) {
        if (m_optionKeys.contains(row.key))
            kept << row;
        else
            row.row->deleteLater();
    }
    m_rows.clear();
    for (qsizetype i = 0; i < m_optionKeys.size(); ++i) {
        const QUuid key = m_optionKeys[i];
        auto found = std::find_if(kept.begin(), kept.end(), [&key](const OptionRow& row) { return row.key == key; });
        OptionRow row;
        if (found != kept.end()) {
            row = *found;
        } else {
            row.key = key;
            row.row = new QWidget(this);
            auto* line = new QHBoxLayout(row.row);
            line->setContentsMargins(0, 0, 0, 0);
            // The draft's text fills the field only when the row is made. From then on the field
            // writes to the draft, and a kept row is not refilled.
            row.field = new QLineEdit(m_draft.options[i]);
            QWidget* fieldBox = InputBox::holding(row.field, QMargins(10, 0, 10, 0), row.row);
            fieldBox->setFixedHeight(FormField::kBoxHeight);
            row.remove = new QToolButton(row.row);
            row.remove->setAutoRaise(true);
            row.remove->setIconSize(QSize(30, 30));
            drawThemedIcon(row.remove, QStringLiteral("minus.circle"), 16, QSizeF(30, 30), &KitColors::textSecondary);
            row.remove->setFixedSize(30, 30);
            line->setSpacing(6);
            line->addWidget(fieldBox, 1);
            line->addWidget(row.remove);
            QPointer<CreatePollView> self(this);
            // The handlers capture the key and look its index up when they run, since removing a
            // row shifts those after it. For a key already gone indexOf gives -1, so a row waiting
            // for its deletion changes nothing.
            connect(row.field, &QLineEdit::textChanged, this, [this, key](const QString& text) {
                const qsizetype at = m_optionKeys.indexOf(key);
                if (at >= 0 && at < m_draft.options.size())
                    m_draft.options[at] = text;
            });
            connect(row.field, &QLineEdit::returnPressed, this, [this, key] {
                const qsizetype at = m_optionKeys.indexOf(key);
                if (at >= 0)
                    advance(int(at));
            });
            connect(row.remove, &QToolButton::clicked, this, [this, key] {
                const qsizetype at = m_optionKeys.indexOf(key);
                if (at >= 0)
                    removeOption(int(at));
            });
        }
        // Qt takes a widget already in the layout out of its old place before inserting it. With
        // A, B, C laid out and B dropped, putting A at 0 and C at 1 gives A, C, B, so the dropped
        // row stands last until it is deleted.
        m_optionRows->insertWidget(int(i), row.row);
        // Hints, tooltips and spoken names go by position, so they are set again for kept rows
        // too: after a removal the third option becomes the second. Whether a row may be removed
        // is also asked afresh, as it depends on the whole draft.
        const QString hint = PollDraft::optionHint(i);
        row.field->setPlaceholderText(hint);
        row.field->setAccessibleName(hint);
        row.remove->setToolTip(QStringLiteral("Убрать «") + hint + QStringLiteral("»"));
        row.remove->setAccessibleName(row.remove->toolTip());
        row.remove->setVisible(m_draft.canRemoveOption());
        // Appending in key order keeps a row's index in m_rows equal to its index in the draft,
        // which advance and removeOption count on.
        m_rows << row;
    }
}

// Return in a field moves to the next one, and in the last field adds an option. With three rows,
// index 1 gives 2 < 3 and focuses the third; index 2 gives 3 < 3, which fails, so a fourth row is
// made.
void CreatePollView::advance(std::optional<int> from)
{
    if (from && *from + 1 < m_rows.size()) {
        m_rows[*from + 1].field->setFocus();
        return;
    }
    // The draft and the keys grow together before the rebuild, which asserts equal lengths. The
    // new key is last, so the new row is m_rows.back().
    m_draft.addOption();
    m_optionKeys << QUuid::createUuid();
    rebuildOptions();
    QPointer<QLineEdit> field = m_rows.back().field;
    // A layout shows a newly added widget through a queued call, so the focus waits for the event
    // loop as well. The QPointer covers the field being removed before then.
    QTimer::singleShot(0, this, [field] {
        if (field)
            field->setFocus();
    });
}

void CreatePollView::removeOption(int index)
{
    // A stale second click finds the draft at its floor: no key goes then.
    if (!m_draft.removeOption(index))
        return;
    // The draft has already dropped its option at this index, so the key at the same index must go
    // before the rebuild compares the two lists.
    m_optionKeys.removeAt(index);
    rebuildOptions();
}

// The constructor, the picker and the clear button all come through here, which keeps the draft,
// the visible text, the spoken name and the clear button in step. Without a value the deadline is
// removed and the button hides.
void CreatePollView::setDeadline(std::optional<Date> deadline)
{
    m_draft.closesAt = deadline;
    m_deadline->setText(m_draft.deadlineText(zone()));
    m_deadlineLines->setAccessibleName(PollsText::deadlineTitle + QStringLiteral(", ") + m_deadline->text());
    m_clear->setVisible(deadline.has_value());
}

void CreatePollView::submit()
{
    // The draft's first complaint is shown as a toast and nothing is sent, so the form stays open
    // to be corrected.
    if (const std::optional<QString> error = m_draft.error()) {
        toast()->setMessage(*error);
        return;
    }
    // A second press while a poll is being saved would otherwise create it twice.
    if (isSaving())
        return;
    // Saving is marked before the call, so the form is already in that state even if createEnded
    // arrives before create returns.
    startSaving();
    m_port->create(m_draft);
}

void CreatePollView::clearForm()
{
    // The question cleared, the options kept for the next poll.
    const QSignalBlocker blocker(m_question);
    // With the field's signals blocked, the handler that copies its text into the draft does not
    // run, so the draft's question is cleared by hand below. The switches and the deadline are
    // left alone here too.
    m_question->clear();
    m_draft.question.clear();
}

// The archive.

namespace {

// The links keep held as a bare pointer, so the port has to outlive them. PollArchiveView gives
// the page a shared pointer to the same port.
ArchivePage::Links pollArchiveLinks(CommunityViewContext context, PollArchivePort* held, PaneNavigator* navigator)
{
    ArchivePage::Links links;
    links.title = PollsText::archiveTitle;
    links.archiveMessage = PollsText::archiveMessage;
    links.deleteMessage = PollsText::deleteForeverMessage;
    // Reads the port at each call instead of keeping a copy, so the rows follow its present items.
    // A list not yet loaded gives no rows.
    links.rows = [held] {
        QList<ArchiveRowModel::Row> rows;
        for (const Poll& poll : held->items().value_or(QList<Poll>()))
            rows.append({poll.id, poll.question, poll.totalText()});
        return rows;
    };
    QPointer<PaneNavigator> nav(navigator);
    // Works in two steps: for a row's key it returns the action that opens that poll. The action
    // runs later, so it holds copies of the context and the key, and a QPointer to the navigator.
    links.details = [context, nav](const QString& key) -> std::function<void()> {
        return [context, nav, key] { CommunityPages::openPollDetails(context, key, nav); };
    };
    return links;
}

} // namespace

// The port is copied to the base and not moved, because port.get() stands in the same argument
// list and the order in which arguments are evaluated is not fixed.
PollArchiveView::PollArchiveView(CommunityViewContext context, std::shared_ptr<PollArchivePort> port,
                                 PaneNavigator* navigator, QWidget* parent)
    : ArchivePage(port, pollArchiveLinks(std::move(context), port.get(), navigator), navigator, parent)
{
    setObjectName(QStringLiteral("pollArchive"));
}

// One poll's votes.

PollDetailsView::PollDetailsView(std::shared_ptr<PollDetailsPort> port, PaneNavigator* navigator, QWidget* parent)
    : DetailsPage(port, Look{QStringLiteral("chart.bar.fill"), PollsText::noVotes, 10}, navigator, parent),
      m_port(std::move(port))
{
    setObjectName(QStringLiteral("pollDetails"));
    // fillRows reads m_port, which is set only after the base constructor has finished, so the
    // first build is started here and not from the base.
    rebuild();
}

namespace {

// One chip of the details' meta row: its symbol and text in the section tint on a faint capsule.
class MetaChip final : public QWidget {
public:
    MetaChip(const QString& symbol, const QString& text, QWidget* parent) : QWidget(parent)
    {
        const KitColors& colors = ViewTheme::current().colors();
        // The spoken name is the whole text, even where the label has to cut it.
        setAccessibleName(text);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(10, 5, 10, 5);
        line->setSpacing(5);
        // Fixed at 12 points: the text scale leaves it.
        const double glyph = KitIcons::boxFor(12);
        // The mark's side is a whole number and is rounded up, so the glyph is not clipped: a box
        // of 14.4 would get a side of 15.
        auto* mark = new SymbolMark(symbol, colors.sectionTint, int(std::ceil(glyph)), glyph, this);
        setTextColor(mark, &KitColors::sectionTint);
        line->addWidget(mark);
        auto* label = new ElidedLabel(QString(), this);
        followTextStyle(label, KitTextStyle::subheadline);
        label->setFullText(text);
        // Its whole text where the row has room, cut with «…» where it has not.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without a minimum of its own the label can be squeezed below its text's width, which
        // lets several chips share a narrow row.
        label->setMinimumWidth(0);
        setTextColor(label, &KitColors::sectionTint);
        line->addWidget(label, 1);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

protected:
    // The colour is read at each paint, so a repaint is enough to follow the theme. A radius of
    // half the height rounds the ends fully: 14 for a chip 28 high.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = ViewTheme::current().colors().primary;
        fill.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const QRectF box(rect());
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
};

// A vote's number on its faint circle.
class VoteBadge final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The circle goes under the number, so it is drawn first. The painter is ended before QLabel
    // paints, since a widget can have only one active painter at a time. The shape is a true
    // circle only while width and height are equal, which fillRows sees to.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = ViewTheme::current().colors().primary;
        fill.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// Adds the question, the meta row and the votes from top to bottom. It only appends and clears
// nothing, so the rows must be empty when it is called. Until the details have come it adds
// nothing.
void PollDetailsView::fillRows()
{
    const std::optional<PollDetails>& details = m_port->details();
    if (!details)
        return;
    const KitColors& colors = ViewTheme::current().colors();
    const QTimeZone tz = zone();
    QLabel* question = plainLabel(details->question, KitTextStyle::body, QFont::Bold, colors.text, body(), true);
    followTextSize(question, 17, QFont::Bold);
    question->setObjectName(QStringLiteral("detailsQuestion"));
    setAccessibleLeaf(question, QAccessible::Heading);
    question->setAccessibleName(question->text());
    rows()->addWidget(question);
    auto* meta = new QWidget(body());
    meta->setObjectName(QStringLiteral("detailsMeta"));
    auto* chips = new QHBoxLayout(meta);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    chips->addWidget(new MetaChip(QStringLiteral("checkmark.rectangle.stack"), details->totalText(), meta));
    // The creation date and the deadline get a chip only when the details give a text for them;
    // the total has one in every case. The stretch after them keeps the chips to the left.
    if (const auto created = details->createdText(tz))
        chips->addWidget(new MetaChip(QStringLiteral("calendar"), *created, meta));
    if (const auto deadline = details->deadlineText(tz))
        chips->addWidget(new MetaChip(QStringLiteral("clock"), *deadline, meta));
    chips->addStretch(1);
    rows()->addWidget(meta);
    rows()->addSpacing(6);
    // The separator's own colour, not the text's.
    rows()->addWidget(new HubDivider(0, body()));
    rows()->addSpacing(6);
    if (details->votes.isEmpty()) {
        QLabel* none = plainLabel(PollsText::noVotes, KitTextStyle::body, std::nullopt, colors.textSecondary, body());
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, 20, 0, 0);
        rows()->addWidget(none);
    }
    // A copy of the theme's text colour, made fainter for the choice so that the voter's name
    // above it stands out.
    QColor choiceInk = colors.text;
    choiceInk.setAlphaF(0.85);
    for (qsizetype i = 0; i < details->votes.size(); ++i) {
        const PollVoteDetail& vote = details->votes[i];
        auto* row = new QWidget(body());
        row->setObjectName(QStringLiteral("voteRow"));
        // One element to a reader: the number, the voter, the choice and its time, in turn.
        setAccessibleLeaf(row, QAccessible::StaticText);
        const std::optional<QString> when = vote.dateText(tz);
        // The number is the vote's place in the list counted from 1, the same as on the badge, and
        // not an id. The time is added only when the vote has one, so no empty part is read out.
        QStringList spoken{QString::number(i + 1), vote.userName, vote.optionText};
        if (when)
            spoken << *when;
        row->setAccessibleName(spoken.join(QStringLiteral(", ")));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 3, 0, 3);
        line->setSpacing(12);
        auto* badge = new VoteBadge(QString::number(i + 1), row);
        badge->setObjectName(QStringLiteral("voteBadge"));
        badge->setFont(ViewTheme::current().styleFont(KitTextStyle::footnote, QFont::DemiBold));
        setTextColor(badge, &KitColors::sectionTint);
        // One side serves for both width and height, which keeps the badge's ellipse round.
        const int side = ViewTheme::current().sideForText(28, KitTextStyle::footnote, QFont::DemiBold);
        badge->setFixedSize(side, side);
        badge->setAlignment(Qt::AlignCenter);
        line->addWidget(badge, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainLabel(vote.userName, KitTextStyle::body, QFont::DemiBold, colors.text, row));
        auto* choice = new QHBoxLayout;
        choice->setSpacing(6);
        QLabel* option = plainLabel(vote.optionText, KitTextStyle::subheadline, std::nullopt, choiceInk, row);
        option->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The mark on the choice's first line, by its baseline.
        const double glyph = KitIcons::boxFor(12);
        auto* mark = new SymbolMark(QStringLiteral("checkmark.circle.fill"), colors.primary, int(std::ceil(glyph)), glyph, row);
        mark->standOnFirstBaseline(option->font(), 12);
        choice->addWidget(mark, 0, Qt::AlignTop);
        choice->addWidget(option, 1);
        texts->addLayout(choice);
        if (when)
            texts->addWidget(plainLabel(*when, KitTextStyle::footnote, std::nullopt, colors.textSecondary, row));
        line->addLayout(texts, 1);
        rows()->addWidget(row);
    }
    // Takes up the height left over, so a short list stays at the top instead of spreading down
    // the page.
    rows()->addStretch(1);
}

} // namespace qelt
