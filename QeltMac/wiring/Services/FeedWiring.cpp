#include "Services/FeedWiring.h"

#include "Services/AppServices.h"
#include "Services/ChannelsWiring.h"
#include "Services/FeatureLinks.h"
#include "Services/PublicImages.h"

#include "Account/AuthSession.h"
#include "Api/APIClient.h"
#include "AccountScope/AccountScope.h"
#include "Services/ServicePorts.h"
#include "Recipients/SystemRecipient066.h"
#include "FeedApi/FeedAPI.h"
#include "FeedPane/FeedPane.h"
#include "FeedStore/FeedForwardStore.h"
#include "FeedStore/FeedSectionModel.h"
#include "FeedStore/FeedStore.h"
#include "MainState/MainState.h"
#include "MainView/MainView.h"
#include "ChannelRooms/ChannelMediaLoader.h"
#include "Runtime/PublicImageLoader.h"
#include "Recipients/MacRecipients054.h"
#include "SafetyStores/ReportRequest.h"
#include "SafetyStores/SafetyTexts.h"
#include "SafetyViews/ReportSheet.h"
#include "SafetyViews/SafetyUI.h"
#include "Support/AwaitOnWorker.h"
#include "Support/Error.h"
#include "Support/SharedTask.h"
#include "Support/SerialQueue.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>
#include <QtCore/QSaveFile>
#include <QtCore/QSet>
#include <QtCore/QUuid>
#include <QtWidgets/QFileDialog>

namespace qelt {

namespace {

// What the safety centre says the feed leaves out, kept as its subscriptions deliver it.
struct Hidden {
    QSet<QString> blocked;
    QSet<QString> reported;

    bool hides(ReportTargetType type, const QString& id, const std::optional<QString>& authorId) const
    {
        if (reported.contains(ReportKeys::key(type, id)))
            return true;
        return authorId && !authorId->isEmpty()
            && (blocked.contains(*authorId) || reported.contains(ReportKeys::key(ReportTargetType::user, *authorId)));
    }
};

void subscribe(SafetyPort& safety, QObject* context, const std::shared_ptr<Hidden>& hidden,
               std::function<void()> changed)
{
    safety.subscribeIDs(context, [hidden, changed](const QSet<QString>& ids) {
        hidden->blocked = ids;
        changed();
    });
    safety.subscribeReported(context, [hidden, changed](const QSet<QString>& keys) {
        hidden->reported = keys;
        changed();
    });
}

// Keeps the posts the user reported, or whose authors they blocked or reported, out of
// a family's feed, as long as the store lives.
void attachSafety(SafetyPort& safety, FeedStore& store)
{
    auto hidden = std::make_shared<Hidden>();
    QPointer<FeedStore> held(&store);
    auto filter = [held, hidden] {
        if (!held)
            return;
        QSet<QString> gone;
        for (const Post& post : held->posts())
            if (hidden->hides(ReportTargetType::post, post.id, post.author.id))
                gone.insert(post.id);
        if (!gone.isEmpty())
            held->removeLocal(gone);
    };
    subscribe(safety, &store, hidden, filter);
    QObject::connect(&store, &FeedStore::stateChanged, &store, filter);
}

QString savedNotice(int saved, int total)
{
    if (saved == total)
        return QStringLiteral("Сохранено: ") + QString::number(saved);
    return QStringLiteral("Сохранено %1 из %2. Остальные файлы не сохранены.").arg(saved).arg(total);
}

// A photo's bytes, or a video's through the window's public media loader, as its channel
// panes play the videos.
QCoro::Task<QByteArray> fetchForSaving(QUrl url, bool video, QPointer<QWidget> window)
{
    if (!video) {
        auto loading = ChannelMediaLoader::loadChannelImageData(std::move(url));
        co_return co_await std::move(loading);
    }
    if (!window)
        throw CancellationError();
    auto loading = FeedWiring::savedVideoBytes(std::move(url), ChannelsWiring::mediaLoader(window));
    co_return co_await std::move(loading);
}

QCoro::Task<std::optional<QString>> saveMediaInFolder(Post post, QWidget* over, QPointer<AppServices> services,
                                                     std::function<bool()> stillWanted)
{
    std::vector<std::pair<ChannelMedia, QUrl>> media = FeedForwardItem::media(post);
    if (media.empty() || (stillWanted && !stillWanted()))
        co_return QStringLiteral("Нет доступных фото или видео");
    QFileDialog dialog(over, QStringLiteral("Сохранить фото и видео"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Сохранить здесь"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        co_return std::nullopt;
    FeedWiring::MediaSaving saving;
    saving.fetch = [window = QPointer<QWidget>(over ? over->window() : nullptr)](QUrl url, bool video) {
        return fetchForSaving(std::move(url), video, window);
    };
    // Saving for the account signed in when it began: its sign-out stops it.
    const AccountScope* scope = services ? services->accountScope() : nullptr;
    const AccountLifetime account = scope ? scope->lifetime() : AccountLifetime();
    saving.stillWanted = [account, stillWanted] { return account.alive() && (!stillWanted || stillWanted()); };
    auto running = FeedWiring::saveMediaItems(std::move(media), dialog.selectedFiles().constFirst(), std::move(saving));
    co_return co_await std::move(running);
}

} // namespace

QCoro::Task<QString> FeedWiring::saveMediaItems(std::vector<std::pair<ChannelMedia, QUrl>> media, QString folder,
                                                MediaSaving saving)
{
    static SerialQueue disk(QStringLiteral("feed-media-save"), SerialQueue::Priority::utility);
    const auto wanted = [&saving] { return !saving.stillWanted || saving.stillWanted(); };
    const int total = int(media.size());
    int saved = 0;
    // One after another; the first failure, or the saving no longer wanted, stops the rest.
    for (const auto& [item, url] : media) {
        if (!wanted())
            break;
        const bool video = item.kind == QStringLiteral("video");
        QByteArray data;
        try {
            auto fetching = saving.fetch(url, video);
            data = co_await std::move(fetching);
        } catch (...) {
            break;
        }
        QString extension = QStringLiteral("mp4");
        if (!video) {
            // Named by what the bytes are, not by the address.
            const QMimeType type = QMimeDatabase().mimeTypeForData(data);
            extension = type.name().startsWith(QLatin1String("image/")) ? type.preferredSuffix() : QString();
            if (extension.isEmpty())
                break;
        }
        if (!wanted())
            break;
        const QString path = QDir(folder).filePath(QStringLiteral("VAMO-")
                                                   + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                                   + QLatin1Char('.') + extension);
        auto writing = awaitOnWorker(disk, [path, data]() {
            QSaveFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
        });
        if (!co_await std::move(writing))
            break;
        ++saved;
    }
    co_return savedNotice(saved, total);
}

QCoro::Task<QByteArray> FeedWiring::savedVideoBytes(QUrl url, ChannelMediaLoader& media)
{
    static SerialQueue reads(QStringLiteral("feed-media-read"), SerialQueue::Priority::utility);
    auto loading = ChannelMediaFile::load(std::move(url), media);
    const std::shared_ptr<ChannelMediaFile> file = co_await std::move(loading);
    auto reading = awaitOnWorker(reads, [path = file->path()] {
        QFile copy(path);
        if (!copy.open(QIODevice::ReadOnly))
            throw ChannelMediaTransportError(QStringLiteral("copy not read"));
        return copy.readAll();
    });
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<QString>> FeedWiring::saveMedia(Post post, QWidget* over, QPointer<AppServices> services,
                                                          std::function<bool()> stillWanted)
{
    return saveMediaInFolder(std::move(post), over, std::move(services), std::move(stillWanted));
}

void FeedWiring::saveMediaTold(Post post, QWidget* over, QPointer<AppServices> services,
                               std::function<void(std::optional<QString>)> told)
{
    startDetached([post = std::move(post), over, services, told = std::move(told)]() -> QCoro::Task<void> {
        auto saving = saveMediaInFolder(post, over, services, {});
        const std::optional<QString> notice = co_await std::move(saving);
        if (told)
            told(notice);
    });
}

void FeedWiring::install(AppServices& services, MainState& state, MainView& main)
{
    QPointer<AppServices> container(&services);
    MainState* mainState = &state;
    main.setSectionPane(MainState::Section::feed, [container, mainState]() -> QWidget* {
        FeedPaneModel::Sources sources;
        sources.allFamilies = [container]() -> FeedSection* {
            AccountScope* scope = container ? container->accountScope() : nullptr;
            return scope ? &FeedSectionModel::of(scope->feed()) : nullptr;
        };
        sources.family = [container](const QString& id) -> FeedPaneModel::FamilyFeed {
            AccountScope* scope = container ? container->accountScope() : nullptr;
            if (!scope)
                return {};
            AccountHeld<FeedStore> store = scope->makeFamilyFeed(id);
            FeedSection* feed = &FeedSectionModel::of(*store);
            return {AccountHeld<QObject>(std::move(store)), feed};
        };
        sources.attach = [container](FeedSection& feed) {
            if (auto* model = qobject_cast<FeedSectionModel*>(&feed); model && container)
                attachSafety(container->safety(), model->store());
        };
        sources.myFamilies = [container](QObject* context, std::function<void(std::vector<FeedFamily>)> done) {
            QPointer<QObject> owner(context);
            startDetached([container, owner, done]() -> QCoro::Task<void> {
                if (!container)
                    co_return;
                std::vector<FeedFamily> families;
                try {
                    FeedAPI api(container->api());
                    auto loading = api.myFamilies();
                    families = co_await std::move(loading);
                } catch (...) {
                    co_return;
                }
                if (owner)
                    done(std::move(families));
            });
        };

        FeedPaneLinks links;
        links.openChannelCatalog = [mainState] { mainState->setShowChannelCatalog(true); };
        FeedViewLinks& views = links.views;
        views.user = [container]() -> std::optional<User> {
            return container ? container->auth().user() : std::nullopt;
        };
        auto hidden = std::make_shared<Hidden>();
        views.hides = [hidden](ReportTargetType type, const QString& id, const std::optional<QString>& authorId) {
            return hidden->hides(type, id, authorId);
        };
        views.onHiddenChanged = [container, hidden](QObject* context, std::function<void()> changed) {
            if (container)
                subscribe(container->safety(), context, hidden, std::move(changed));
        };
        views.openAuthor = [container](const QString& userId, QWidget*) {
            if (container)
                container->userCardRouter().setUserId(userId);
        };
        views.report = [container](const ReportTarget& target, QWidget* over, std::function<void()> sent) {
            if (!container)
                return;
            QPointer<AppServices> services = container;
            auto* sheet = new SocialReportSheet(
                target,
                SafetyUI::reportSubmit([services, target](ReportReason reason, std::optional<QString> comment)
                                           -> QCoro::Task<std::optional<QString>> {
                    if (!services)
                        co_return SafetyTexts::offline;
                    co_return co_await services->safetyFlows().sendReport(target, reason, std::move(comment));
                }),
                [sent](bool wasSent) {
                    if (wasSent && sent)
                        sent();
                },
                over ? over->window() : nullptr);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowModality(Qt::WindowModal);
            sheet->show();
        };
        views.forward = [container](std::vector<FeedForwardItem> items, std::function<bool()> maySend, QWidget* over,
                                    std::function<void(bool)> closed) {
            if (!container)
                return;
            // The sign-in current now is the one the batch may send under.
            std::unique_ptr<FeedForwardStore> store =
                FeedForwardStore::overChats(container->chatsAPI(), container->api().requestSession(), std::move(maySend));
            std::unique_ptr<RecipientBatch> batch = store->recipientBatch(
                std::move(items), SystemRecipient066::sendableIn([container] {
                    return container && container->chatList() ? container->chatList()->chats() : std::vector<ChatSummary>();
                }));
            ChatListPort* list = container->chatList();
            auto* sheet = new MacRecipients054(std::move(batch), list ? list->chats() : std::vector<ChatSummary>(),
                                              over ? over->window() : nullptr);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->setWindowModality(Qt::WindowModal);
            QObject::connect(sheet, &QDialog::finished, sheet,
                             [closed](int result) { closed(result == QDialog::Accepted); });
            sheet->show();
        };
        views.saveMedia = [container](Post post, QWidget* over, std::function<void(std::optional<QString>)> told) {
            FeedWiring::saveMediaTold(std::move(post), over, container, std::move(told));
        };
        views.openLink = [container](const QUrl& url) {
            if (container)
                container->featureLinks().open(url);
        };
        if (container)
            views.pictures = &publicImages(*container);
        return new FeedPane(std::move(sources), std::move(links));
    });
}

} // namespace qelt
