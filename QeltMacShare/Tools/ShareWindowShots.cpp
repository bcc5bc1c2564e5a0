// Renders the share window to PNG files, light and dark: the chats, a search without a
// match, two chats chosen with a caption, a send under way, a failure, the sign-in panel,
// and the chats at the window's smallest size: ShareWindowShots <folder>.
// Runs under any platform; QT_QPA_PLATFORM=offscreen is set when none is given.

#include "Appearance/Palette.h"
#include "Extension/ShareWindowView.h"
#include "Share/ShareJobStore.h"
#include "Share/ShareRules.h"
#include "Share/ShareSnapshot.h"
#include "ViewKit/SearchField.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>

#include <cstdio>

namespace {

using namespace qelt;

// Nothing is prepared: the shots never send.
struct NoMedia final : ShareMediaPreparing {
    // Ignores its arguments and ends in cancellation, so no staged item is read or converted.
    QCoro::Task<ShareJob::File> prepare(ShareIncoming, QString, std::function<void(double)>,
                                        std::shared_ptr<ShareCancellation>) override
    {
        throw CancellationError();
        // Never reached, but a co_return in the body is what makes this a coroutine. Without it
        // the throw would leave the call itself and not travel through the returned task.
        co_return ShareJob::File{};
    }
};

// The id must be a decimal number, because it also sets the time: "1" lies one minute before the
// fixed base and "5" five minutes before it, so a higher id is an older chat.
ChatSummary chat(const QString& id, const QString& title, const QString& type, const QString& last)
{
    ChatSummary c;
    c.id = id;
    c.title = title;
    c.type = type;
    c.lastText = last;
    c.lastAt = Date::fromMicroseconds(1'800'000'000'000'000 - id.toLongLong() * 60'000'000);
    return c;
}

// Events run once between show and grab, so that pending layout and updates reach the picture. The
// path is printed only after the file was written; false means it could not be.
bool save(QWidget& widget, const QDir& folder, const QString& name)
{
    widget.show();
    QCoreApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!widget.window()->grab().save(path))
        return false;
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin while it is constructed, so the variable has to be
    // set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path()))
        return 1;
    // The snapshot lives in a temporary folder that goes away when main returns, so a run leaves
    // only the pictures behind.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Share"));
    ShareSnapshot snapshot;
    snapshot.userId = QStringLiteral("u1");
    snapshot.chats = {chat(QStringLiteral("1"), QStringLiteral("Семья"), QStringLiteral("group"), QStringLiteral("Мама: Ужин в семь")),
                      chat(QStringLiteral("2"), QStringLiteral("Сергей Иванов"), QStringLiteral("direct"), QStringLiteral("До встречи!")),
                      chat(QStringLiteral("3"), QStringLiteral("Бабушка"), QStringLiteral("direct"), QStringLiteral("Спасибо за фото")),
                      chat(QStringLiteral("4"), QStringLiteral("Дача"), QStringLiteral("group"), QStringLiteral("   ")),
                      chat(QStringLiteral("5"), QStringLiteral("Ира"), QStringLiteral("direct"), QStringLiteral("Позвоню вечером"))};
    snapshot.activity = {MyChatActivity{QStringLiteral("1"), 12, std::nullopt}, MyChatActivity{QStringLiteral("3"), 4, std::nullopt}};
    snapshot.savedAt = Date::now();
    // Gathered with &=, which still calls save after an earlier failure: one picture that cannot
    // be written does not stop the rest, it only turns the exit code to 1.
    bool ok = true;
    for (const bool dark : {false, true}) {
        // The theme is shared by the whole process, so each pass sets its colours before it builds
        // a window. The isDark given to the window must tell the same look.
        ViewTheme::current().setColors(KitColors::fromPalette(dark ? Palette::darkDefault() : Palette::lightDefault()));
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The model's dependencies hold a plain pointer to this, so it is declared outside the
        // blocks and outlives both models.
        NoMedia media;
        // The signed-in state comes from the snapshot on disk: saved, it gives the chats; removed,
        // it gives the sign-in panel. It is saved anew for the dark pass, since the light pass
        // ended by removing it.
        auto open = [&](bool signedIn) {
            if (signedIn)
                snapshot.save(root);
            else
                ShareSnapshot::remove(root);
            MacShareModel::Dependencies deps;
            deps.jobs = ShareJobStore(root);
            deps.media = &media;
            auto model = std::make_unique<MacShareModel>(std::move(deps));
            model->start(ShareSnapshot::load(root));
            return model;
        };
        auto isDark = [dark] { return dark; };
        {
            auto model = open(true);
            // The window keeps a reference to the model, so the model is declared first and
            // destroyed last.
            ShareWindowView window(*model, nullptr, isDark);
            ok &= save(window, folder, QStringLiteral("share-chats-") + look);
            window.search()->setText(QStringLiteral("бабу"));
            ok &= save(window, folder, QStringLiteral("share-search-") + look);
            window.search()->setText(QStringLiteral("нет такого"));
            ok &= save(window, folder, QStringLiteral("share-no-match-") + look);
            // Back to the full list, or the next pictures would still show the search without a
            // match.
            window.search()->setText(QString());
            model->toggle(QStringLiteral("1"));
            model->toggle(QStringLiteral("2"));
            model->setCaption(QStringLiteral("Фото с дачи"));
            ok &= save(window, folder, QStringLiteral("share-selection-") + look);
            // Progress is put straight on the model, so the overlay shows with no send running.
            model->setProgress(ShareProgress{0.45, ShareTexts::preparingOf(2, 3)});
            ok &= save(window, folder, QStringLiteral("share-sending-") + look);
            // Cleared first, so the failure is not shown together with a send under way.
            model->setProgress(std::nullopt);
            model->setError(ShareTexts::videoTooBig(31'457'280));
            // The window has no alert until an error needs one, so events run before the pointer
            // is read and tested.
            QCoreApplication::processEvents();
            if (QMessageBox* alert = window.alert())
                ok &= save(*alert, folder, QStringLiteral("share-failure-") + look);
            model->setError(std::nullopt);
            window.resize(ShareWindowView::minWidth, ShareWindowView::minHeight);
            ok &= save(window, folder, QStringLiteral("share-smallest-") + look);
        }
        {
            auto model = open(false);
            ShareWindowView window(*model, nullptr, isDark);
            ok &= save(window, folder, QStringLiteral("share-signed-out-") + look);
        }
    }
    return ok ? 0 : 1;
}
