/*
 * Builds the widgets for a family's sections and opens a section's proposals chat. Two
 * process-wide slots, filled through setChats and setPage, steer it: without a chat source the
 * opening ends quietly, and without a page maker a section shows a placeholder. A click on the
 * proposals button goes through startOpeningProposals into the coroutine openSectionProposals,
 * which loads the chats, checks that the window and the asking page still exist, closes the pane
 * and opens the route. The slots have no lock, so they must be set and read on one thread.
 */
#include "SectionKit/FamilySections.h"

#include "MainState/MainState.h"
#include "SectionKit/SectionLayout.h"
#include "SectionKit/SectionMenus.h"
#include "SectionKit/SectionStates.h"
#include "Support/SharedTask.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <map>

namespace qelt::FamilySections {

namespace {

// Built on first use, so setChats works however early it is called. Until then it holds an empty
// function, which openSectionProposals tests for.
Chats& registered()
{
    static Chats chats;
    return chats;
}

QString sectionHint(SectionKey key)
{
    switch (key) {
    case SectionKey::events: return QStringLiteral("Календарь мероприятий семьи появится здесь.");
    case SectionKey::announcements: return QStringLiteral("Объявления семьи появятся здесь.");
    case SectionKey::voting: return QStringLiteral("Голосования семьи появятся здесь.");
    }
    // Reached only by a value outside the cases above; with no default label the compiler can warn
    // when a new key has no text.
    return {};
}

QString sectionSymbol(SectionKey key)
{
    switch (key) {
    case SectionKey::events: return QStringLiteral("clock");
    case SectionKey::announcements: return QStringLiteral("megaphone");
    case SectionKey::voting: return QStringLiteral("chart.bar.fill");
    }
    return {};
}

std::map<SectionKey, PageMaker>& pages()
{
    static std::map<SectionKey, PageMaker> makers;
    return makers;
}

} // namespace

// A second call for the same key replaces the maker, and an empty maker brings the placeholder
// back.
void setPage(SectionKey key, PageMaker maker) { pages()[key] = std::move(maker); }

ChatRoute proposalsRoute(SectionKey key, const ChatSummary& chat, std::optional<QString> familyId)
{
    // An empty id counts as none: asked with "" for a chat of family "f1" the route goes to "f1",
    // while an asked "f2" wins over the chat's own.
    if (!familyId || familyId->isEmpty())
        familyId = chat.familyId;
    return ChatRoute::make(chat.id, proposalsTitle(key), std::nullopt, QStringLiteral("group"), rawValue(key),
                           std::nullopt, std::move(familyId));
}

void setChats(Chats chats) { registered() = std::move(chats); }

QCoro::Task<void> openSectionProposals(SectionKey key, std::optional<QString> familyId, QPointer<MainState> state,
                                       std::function<void()> closePane, std::function<bool()> wanted)
{
    // A copy, not a reference: setChats may replace the registered function while this coroutine
    // is suspended, and the running one must live until it ends.
    const Chats source = registered();
    std::optional<std::vector<ChatSummary>> chats;
    if (source)
        chats = co_await source();
    // Checked after the wait, as the window or the page may go during it. An empty `wanted` counts
    // as yes; a missing source leaves `chats` unset and ends here too.
    if (!chats || !state || (wanted && !wanted()))
        co_return;
    const std::optional<ChatSummary> chat = proposalsChat(key, *chats, familyId);
    if (!chat)
        co_return;
    // The close may take the asking page with it, so `wanted` is asked before this point and not
    // again.
    if (closePane)
        closePane();
    state->open(proposalsRoute(key, *chat, familyId));
}

void startOpeningProposals(SectionKey key, std::optional<QString> familyId, QPointer<MainState> state,
                           std::function<void()> closePane, std::function<bool()> wanted)
{
    // Captured by value, as the chats may arrive long after the caller has returned; `state` stays
    // a QPointer, so a deleted window reads as null.
    startDetached([key, familyId = std::move(familyId), state, closePane = std::move(closePane),
                   wanted = std::move(wanted)]() -> QCoro::Task<void> {
        co_await openSectionProposals(key, familyId, state, closePane, wanted);
    });
}

QWidget* familySectionPage(SectionKey key, const QString& familyId, MainState& state,
                           std::function<void()> closePane, QWidget* parent, PaneNavigator* navigator)
{
    // closePane is handed over as a copy: a maker may return null, and the placeholder below then
    // still needs it.
    if (const auto own = pages().find(key); own != pages().end() && own->second)
        if (QWidget* page = own->second(familyId, closePane, navigator, parent))
            return page;
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("familySection-") + rawValue(key));
    page->setProperty(SectionRefreshButton::pageProperty, true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 12, 6);
    header->addWidget(kitLabel(title(key), KitTextStyle::headline, std::nullopt, ViewTheme::current().colors().text, page));
    header->addStretch();
    // Events and polls keep an archive; the section's own pages open it once they exist.
    std::function<void()> archive;
    if (key != SectionKey::announcements)
        archive = [] {};
    // An empty family id becomes nullopt, so the chat is looked for without a family and the route
    // takes the chat's own.
    auto* buttons = new SectionHeaderButtons(
        key, false, [] {}, std::move(archive),
        [key, familyId, main = QPointer<MainState>(&state), closePane, page = QPointer<QWidget>(page)] {
            // The pane's close is the page's: it goes with the page.
            startOpeningProposals(key, familyId.isEmpty() ? std::nullopt : std::optional<QString>(familyId), main,
                                  closePane, [page] { return !page.isNull(); });
        }, page);
    header->addWidget(buttons);
    column->addLayout(header);
    auto* body = new SectionColumn(page);
    body->add(new SectionEmptyView(sectionSymbol(key), QStringLiteral("Раздел в разработке"), sectionHint(key), body));
    column->addWidget(body, 1);
    return page;
}

QWidget* sectionsOverview(std::function<void(SectionKey)> push, QWidget* parent)
{
    auto* page = new SectionColumn(parent);
    page->setObjectName(QStringLiteral("familySections"));
    const KitColors& colors = ViewTheme::current().colors();
    for (SectionKey key : allCases<SectionKey>) {
        auto* card = new SectionCard(14, page);
        card->setObjectName(QStringLiteral("familySectionCard-") + rawValue(key));
        auto* row = new QHBoxLayout;
        row->addWidget(kitLabel(title(key), KitTextStyle::headline, std::nullopt, colors.text, card));
        row->addStretch();
        auto* open = new QPushButton(QStringLiteral("Открыть"), card);
        open->setObjectName(QStringLiteral("openSection-") + rawValue(key));
        // Each connection holds its own copy of `push` and is bound to the card, so it ends with
        // the card.
        QObject::connect(open, &QPushButton::clicked, card, [push, key] { if (push) push(key); });
        row->addWidget(open);
        card->content()->addLayout(row);
        card->content()->addWidget(kitLabel(sectionHint(key), KitTextStyle::subheadline, std::nullopt,
                                            colors.textSecondary, card));
        page->add(card);
    }
    return page;
}

} // namespace qelt::FamilySections
