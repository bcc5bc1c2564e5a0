// Renders the section kit's views (the families overview, a section page with its header
// and empty state, a column of cards with the action pill, the error and loading states)
// and the recipients picker mid-way through a forward, light and dark, at the window's
// width and at its narrowest, to PNG files: SectionKitShots <folder>.

#include "MainState/MainState.h"
#include "Recipients/MacRecipients054.h"
#include "SectionKit/FamilySections.h"
#include "SectionKit/SectionLayout.h"
#include "SectionKit/SectionMenus.h"
#include "SectionKit/SectionStates.h"
#include "Tools/ShotFolder.h"
#include "Tools/ShotTheme.h"
#include "ViewKit/ViewTheme.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <stdexcept>

namespace {

// Shows the widget, lets pending events run and writes what it paints to path. The path is printed
// only once the file is written; a failed write returns false, which the callers add to their
// count as 1 through !saved(...). The widget stays shown, so it has to live until this returns.
bool saved(QWidget& widget, const QString& path)
{
    qelt::fillWithBackground(widget);
    widget.show();
    // Showing a widget leaves layout and paint work in the event queue, and handling one event can
    // post another, so a single round may not settle it. The count is fixed: the grab follows
    // after five rounds, whatever is still pending.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    if (!widget.grab().save(path))
        return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace qelt;
    // Has to come before QApplication, whose constructor picks and loads the platform plugin.
    preferOffscreenPlatform();
    QApplication app(argc, argv);
    const ShotFolder shots = shotFolder(argc, argv, "SectionKitShots");
    // Any non-zero exit code ends the run here, before a view is built or a picture written.
    if (shots.exitCode != 0)
        return shots.exitCode;
    ShotTheme theme;
    MainState state;
    int failures = 0;
    // Each look writes four views at two widths and one picker, 4 * 2 + 1 = 9 files, so a full run
    // leaves 18.
    for (const bool dark : {false, true}) {
        // The look is set before the views are built, because the card labels below read their
        // colours from ViewTheme::current() at construction. A view built earlier would hold the
        // colours of the other look.
        theme.setDark(dark);
        for (const int width : {900, 420}) {
            // Goes into each file name of this width, as in "families-dark-420.png", so that the
            // four passes do not overwrite one another.
            const QString tag = QStringLiteral("%1-%2").arg(dark ? u"dark"_qs : u"light"_qs).arg(width);
            {
                // Made with a null parent, so the unique_ptr is what deletes it, at the end of
                // this block and before the next view is built.
                std::unique_ptr<QWidget> page(FamilySections::sectionsOverview([](SectionKey) {}, nullptr));
                page->resize(width, 560);
                failures += !saved(*page, shots.dir.filePath(u"families-"_qs + tag + u".png"_qs));
            }
            {
                std::unique_ptr<QWidget> page(
                    FamilySections::familySectionPage(SectionKey::events, QString(), state, {}, nullptr));
                page->resize(width, 560);
                failures += !saved(*page, shots.dir.filePath(u"section-events-"_qs + tag + u".png"_qs));
            }
            {
                // Stands on the stack and owns what is given it as parent below, so the children
                // must be made with new and not deleted here.
                QWidget page;
                auto* layout = new QVBoxLayout(&page);
                layout->setContentsMargins(0, 0, 0, 0);
                auto* column = new SectionColumn(&page);
                layout->addWidget(column);
                for (const QString& title : {u"Поход на озеро"_qs, u"День рождения мамы"_qs, u"Субботник на даче"_qs}) {
                    auto* card = new SectionCard(14);
                    // Made without a parent: it joins the card's content through addLayout below,
                    // which takes ownership of it. The label and the menu button are the card's
                    // children from the start.
                    auto* row = new QHBoxLayout;
                    row->addWidget(kitLabel(title, KitTextStyle::headline, std::nullopt,
                                            ViewTheme::current().colors().text, card));
                    row->addStretch();
                    row->addWidget(new SectionMenuButton(
                        {SectionMenuItem::make(u"В архив"_qs, u"archivebox"_qs, false, {}),
                         SectionMenuItem::make(u"Удалить навсегда"_qs, u"trash"_qs, true, {})},
                        card));
                    card->content()->addLayout(row);
                    card->content()->addWidget(kitLabel(u"Суббота, 14:00 · дача"_qs, KitTextStyle::subheadline,
                                                        std::nullopt, ViewTheme::current().colors().textSecondary,
                                                        card));
                    // The card is handed over once its rows are complete, so the column receives
                    // it with its full content.
                    column->add(card);
                }
                // The pointer is not kept because the page owns the button as its parent. It is
                // not added to the layout, whose one item is the column, so it takes no room from
                // the cards and can lie over them.
                new SectionActionButton(u"Создать"_qs, u"plus"_qs, {}, &page);
                page.resize(width, 420);
                failures += !saved(page, shots.dir.filePath(u"section-cards-"_qs + tag + u".png"_qs));
            }
            {
                SectionErrorView error(u"Ошибка сети. Проверьте подключение."_qs, [] {});
                error.resize(width, 240);
                failures += !saved(error, shots.dir.filePath(u"section-error-"_qs + tag + u".png"_qs));
            }
        }
        // The picker after a forward to two chats of which one failed.
        std::vector<ChatSummary> targets;
        // Three chats are offered and two of them are chosen below, so the picture also has a row
        // left unchosen.
        for (const auto& [id, title] : {std::pair{u"dm-sergey"_qs, u"Сергей Смирнов"_qs},
                                        std::pair{u"dm-mama"_qs, u"Мария Ивановна Петрова"_qs},
                                        std::pair{u"family"_qs, u"Семья"_qs}}) {
            ChatSummary c;
            c.id = id;
            c.title = title;
            // The type follows from the id: "dm-sergey" begins with "dm-" and becomes "direct",
            // while "family" does not and becomes "group".
            c.type = id.startsWith(u"dm-") ? u"direct"_qs : u"group"_qs;
            targets.push_back(c);
        }
        // Two messages to forward, with callbacks that answer on the spot: none of them waits for
        // a network or a timer, so the outcome is the same on each run.
        auto batch = std::make_unique<RecipientBatch>(
            QStringList{u"m1"_qs, u"m2"_qs}, [] { return true; }, [](QString) -> QCoro::Task<bool> { co_return true; },
            [](QString chatId, QString, QString) -> QCoro::Task<void> {
                // Thrown inside a coroutine, the exception is kept in the returned task and comes
                // out where that task is awaited, not at the call itself. Only this chat fails;
                // the other one chosen completes.
                if (chatId == u"dm-mama")
                    throw std::runtime_error("offline");
                co_return;
            });
        MacRecipients054 sheet(std::move(batch), targets);
        // The ids must match those in targets. Both chats are chosen before send(), one that will
        // succeed and one that will fail.
        sheet.toggle(u"dm-sergey"_qs);
        sheet.toggle(u"dm-mama"_qs);
        sheet.send();
        // Lets whatever send() left in the event queue run before the picture; saved() adds five
        // more rounds after showing the sheet.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        // The picker is taken at its own size, once per look, so its file name carries no width.
        failures += !saved(sheet, shots.dir.filePath(u"recipients-"_qs + (dark ? u"dark"_qs : u"light"_qs) + u".png"_qs));
    }
    // One failed write does not stop the later shots; it only turns the exit code to 1 at the end.
    return failures == 0 ? 0 : 1;
}
