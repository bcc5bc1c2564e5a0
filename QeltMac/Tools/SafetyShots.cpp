// Renders the chat-info panel's export row and block and report card (a person, blocked,
// a block on its way) and the report sheet (a person, "Другое" open with a failure, a
// message), the complaints with a picture and that picture's sheet (loaded, failed),
// light and dark, to PNG files: SafetyShots <folder>. Nothing is fetched;
// runs under any platform (QT_QPA_PLATFORM=offscreen is set when none is given).

#include "ChatInfo/ChatInfoPanel.h"
#include "ChatInfo/ChatSafetyRows.h"
#include "ChatInfoStore/ChatInfoStore.h"
#include "ChatPane/ChatPanels.h"
#include "ChatPane/ChatSearchModel.h"
#include "ChatPane/ChatSafetyFlows.h"
#include "ChatStore/ChatStore.h"
#include "Admin/AdminReportsScreen.h"
#include "AdminStorePorts/AdminStorePorts.h"
#include "SafetyStores/AdminReportsStore.h"
#include "SafetyStores/BlockListStore.h"
#include "SafetyViews/BlockGate.h"
#include "SafetyViews/BlockedUsersSheet.h"
#include "SafetyViews/ReportSheet.h"
#include "Tools/ChatShotSession.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QSet>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <QCoro/QCoroTask>

namespace {

// Answers from two sets that main fills before building a widget. The actions do nothing, so a
// state stays as it was set while the picture is taken.
struct SampleFlows final : qelt::ChatSafetyFlows {
    QSet<QString> blocked;
    QSet<QString> busy;
    bool isBlocked(const QString& id) const override { return blocked.contains(id); }
    bool isBusy(const QString& id) const override { return busy.contains(id); }
    void confirmBlock(const qelt::BlockedUser&) override {}
    void unblock(const QString&, const QString&) override {}
    void report(const qelt::ReportTarget&) override {}
};

// Every address gets the same made-up sunset, or nothing when told to fail.
struct SamplePictures final : qelt::KitImageSource {
    bool fail = false;
    // Delivers before it returns, so a widget has its picture, or its failure, without the event
    // loop. The address and the owner object are ignored.
    void load(const QUrl&, QObject*, std::function<void(const QImage&)> deliver) override
    {
        if (fail) {
            // A null image is how a failed load is told; deliver is called in both cases, so the
            // receiver is not left waiting.
            deliver(QImage());
            return;
        }
        QImage image(480, 360, QImage::Format_RGB32);
        QPainter p(&image);
        // Runs straight down the full height of the image. Halfway, at 180, the colour lies midway
        // between the two stops, about (172, 115, 125).
        QLinearGradient sky(0, 0, 0, 360);
        sky.setColorAt(0, QColor(255, 170, 90));
        sky.setColorAt(1, QColor(90, 60, 160));
        p.fillRect(image.rect(), sky);
        // The painter is finished before the image is handed on, so the receiver gets it with no
        // painting still open on it.
        p.end();
        deliver(image);
    }
};

} // namespace

int main(int argc, char** argv)
{
    using namespace qelt;
    // Stands ahead of all widgets and supplies the folder, the theme and the database used below.
    // A nonzero exit code ends the run before anything is drawn.
    ChatShotSession session(argc, argv, "SafetyShots");
    if (session.exitCode() != 0)
        return session.exitCode();
    // A direct chat with u2. The sets in the flows below use the same id; with another one the
    // rows would show neither the block nor the busy state.
    const ChatRoute person = ChatRoute::make(QStringLiteral("c-2"), QStringLiteral("Анна Петрова"), QStringLiteral("u2"),
                                             QStringLiteral("direct"));
    int failures = 0;
    // Counts the pictures that could not be saved and carries on; the exit code is 1 if there was
    // at least one.
    const auto save = [&](QWidget& widget, const QString& name) {
        if (!saveShot(widget, session.folder().filePath(name)))
            ++failures;
    };
    for (const auto& [look, dark] : {std::pair{QStringLiteral("light"), false}, std::pair{QStringLiteral("dark"), true}}) {
        session.theme().setDark(dark);
        struct Card {
            QString name;
            bool blocked;
            bool busy;
        };
        for (const Card& c : {Card{QStringLiteral("person"), false, false}, Card{QStringLiteral("blocked"), true, false},
                              Card{QStringLiteral("busy"), false, true}}) {
            // New flows for each card, so the block of one case does not carry over to the next.
            // In the busy case u2 is not in the blocked set: the block is still on its way.
            SampleFlows flows;
            if (c.blocked)
                flows.blocked.insert(QStringLiteral("u2"));
            if (c.busy)
                flows.busy.insert(QStringLiteral("u2"));
            // A fixed time zone keeps the result independent of the machine's own.
            ChatInfoStore store(person, ChatInfoDependencies{session.db(), {}, QTimeZone::utc()});
            ChatPanels panels;
            QWidget frame;
            fillWithBackground(frame);
            auto* column = new QVBoxLayout(&frame);
            column->setContentsMargins(14, 20, 14, 14);
            // The layout gives the rows to the frame, which then owns them. They hold pointers to
            // the store, the panels and the flows, all declared before the frame and therefore
            // destroyed after it.
            column->addWidget(new ChatSafetyRows(&store, &panels, &flows));
            column->addStretch(1);
            // Uses the panel's own width constant, so the picture follows the panel if that
            // changes.
            frame.resize(ChatInfoPanel::panelWidth, 300);
            frame.show();
            save(frame, QStringLiteral("safety-rows-%1-%2.png").arg(c.name, look));
        }
        {
            // A person is reported under one id, so u2 stands in both places. The post and the
            // message further down have an id of their own first, p1 and m1, and then u2.
            ReportSheet sheet(ReportTarget{ReportTargetType::user, QStringLiteral("u2"), QStringLiteral("u2"),
                                           QStringLiteral("Анна Петрова")},
                              {}, {});
            sheet.show();
            save(sheet, QStringLiteral("report-sheet-person-%1.png").arg(look));
        }
        {
            // "Другое" open with a comment, after a refused send.
            ReportSheet sheet(
                ReportTarget{ReportTargetType::user, QStringLiteral("u2"), QStringLiteral("u2"), QStringLiteral("Анна")},
                [](ReportReason, std::optional<QString>, ReportSheet::Answered answered) {
                    // Answers within the call with a text, which the sheet takes as a refusal; the
                    // picture needs no server and no waiting.
                    answered(QStringLiteral("Слишком много жалоб. Попробуйте позже."));
                },
                {});
            sheet.show();
            // The order matters: picking the reason opens the comment, the text is put in, and
            // only then is it sent, so the picture has the comment and the error together.
            sheet.pick(ReportReason::other);
            sheet.commentField()->setPlainText(QStringLiteral("Присылает рекламу в каждом сообщении"));
            sheet.send(ReportReason::other);
            save(sheet, QStringLiteral("report-sheet-other-%1.png").arg(look));
        }
        {
            // The social panes' sheet for a post, "Другое" open.
            SocialReportSheet sheet(ReportTarget{ReportTargetType::post, QStringLiteral("p1"), QStringLiteral("u2"),
                                                 QStringLiteral("Анна")},
                                    {}, {});
            sheet.show();
            // Picked but not sent, so this sheet shows the open comment without an error.
            sheet.pick(ReportReason::other);
            save(sheet, QStringLiteral("report-sheet-social-%1.png").arg(look));
        }
        {
            ReportSheet sheet(ReportTarget{ReportTargetType::message, QStringLiteral("m1"), QStringLiteral("u2"),
                                           QStringLiteral("Анна")},
                              {}, {});
            sheet.show();
            save(sheet, QStringLiteral("report-sheet-message-%1.png").arg(look));
        }
        // The gate of a blocked person's chat, at the window's narrow width, idle and unblocking.
        for (bool busy : {false, true}) {
            SampleFlows flows;
            // u2 is blocked in both rounds, since the gate is for a blocked chat. Being busy on
            // top of that is what makes it an unblocking.
            flows.blocked.insert(QStringLiteral("u2"));
            if (busy)
                flows.busy.insert(QStringLiteral("u2"));
            BlockGate gate(flows, QStringLiteral("u2"), QStringLiteral("Анна"), new QLabel(QStringLiteral("composer")));
            // Only the width is prescribed; the height comes from the gate's own size hint.
            gate.resize(360, gate.sizeHint().height());
            gate.show();
            save(gate, QStringLiteral("block-gate-%1-%2.png").arg(busy ? QStringLiteral("busy") : QStringLiteral("idle"), look));
        }
        {
            // The blocked people: a name, an empty one, and one on its way out.
            BlockListStore blocks(std::nullopt, nullptr, std::nullopt, nullptr);
            // The list is filled by hand, as the store has been given nothing to fetch from. The
            // empty name of u4 lets the sheet show how it lists a person without one.
            blocks.note(QStringLiteral("u3"), true, QStringLiteral("Сергей Смирнов"));
            blocks.note(QStringLiteral("u4"), true, QString());
            blocks.note(QStringLiteral("u5"), true, QStringLiteral("Ольга Петрова"));
            BlockedUsersSheet sheet(&blocks);
            sheet.show();
            save(sheet, QStringLiteral("blocked-users-%1.png").arg(look));
            BlockListStore none(std::nullopt, nullptr, std::nullopt, nullptr);
            // Waits for the refresh to end, so that the sheet is given a list that was asked for
            // and came out empty, not one that was never loaded.
            QCoro::waitFor(none.refresh());
            BlockedUsersSheet empty(&none);
            empty.show();
            save(empty, QStringLiteral("blocked-users-empty-%1.png").arg(look));
        }
        {
            AdminReportsStore reports(std::nullopt, nullptr, [] { return true; });
            std::vector<AdminReport> items;
            // Each sample must parse, because the result is dereferenced unchecked. r1 is text
            // with two open reports on its target; r2 has a comment and a picture address. Their
            // order counts: the picture sheet below takes the second one.
            for (const char* json :
                 {R"({"id":"r1","targetType":"message","reason":"spam","reporter":{"name":"Сергей"},"owner":{"id":"d3","name":"Мария Ивановна"},"openReportsOnTarget":2,"preview":{"text":"Заработок без вложений! Пишите в личку","chat":{"title":"Семья"}}})",
                  R"({"id":"r2","targetType":"post","reason":"other","comment":"Моё фото выложили без спроса","reporter":{"name":"Ольга"},"owner":{"id":"d2","name":"Сергей"},"preview":{"text":"Вечер на даче","mediaUrl":"/uploads/demo/dacha-sunset.png","contentKind":"image"}})"})
                items.push_back(*AdminReport::fromJSON(JSONValue::fromData(json)));
            reports.showPreview(std::move(items), std::nullopt);
            SamplePictures pictures;
            // The source is shared by the whole program, so it is set before the screens that load
            // pictures. It points to a local and is cleared at the end of this block, before that
            // local is gone.
            KitImageSource::setCurrent(&pictures);
            for (int width : {420, 760}) {
                // Each screen gets an adapter of its own over the same reports, so both widths
                // show the same two items.
                AdminReportsScreen screen(std::make_unique<StoreAdminReports>(reports), nullptr);
                screen.resize(width, 640);
                screen.show();
                save(screen, QStringLiteral("admin-reports-%1-%2.png").arg(width).arg(look));
            }
            for (bool failed : {false, true}) {
                // Set before the sheet is constructed, because the source reads the flag at the
                // time of the load and answers on the spot.
                pictures.fail = failed;
                // Index 1 is r2, the only sample with a picture address.
                ReportMediaSheet sheet(reports.items()[1], [] {});
                sheet.resize(640, 560);
                sheet.show();
                save(sheet, QStringLiteral("report-media-%1-%2.png").arg(failed ? QStringLiteral("failed") : QStringLiteral("shown"), look));
            }
            KitImageSource::setCurrent(nullptr);
        }
    }
    return failures == 0 ? 0 : 1;
}
