#pragma once
// What the share program's tests share: a share folder with a signed-in user's chat list,
// staged files, and a preparer that answers as told.

#include "Extension/MacShareModel.h"
#include "Share/ShareJobStore.h"
#include "Share/ShareSnapshot.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QCoro/QCoroTimer>

#include <deque>
#include <functional>

namespace qelt::test {

inline ChatSummary shareChat(const QString& id, const QString& title, const QString& type = QStringLiteral("group"))
{
    ChatSummary c;
    c.id = id;
    c.title = title;
    c.type = type;
    return c;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Each prepare waits until the test lets it go (or answers at once), copying the item
// into the staging folder under a "prep_" name.
struct FakePreparer final : ShareMediaPreparing {
    struct Call {
        ShareIncoming item;
        std::function<void(double)> progress;
        std::shared_ptr<ShareCancellation> cancel;
    };
    std::vector<Call> calls;
    // Thrown for the item at this index.
    std::function<void(int)> failAt;
    bool holdEach = false;
    int released = 0;

    QCoro::Task<ShareJob::File> prepare(ShareIncoming item, QString staging, std::function<void(double)> progress,
                                        std::shared_ptr<ShareCancellation> cancel) override
    {
        const int index = int(calls.size());
        calls.push_back({item, progress, cancel});
        while (holdEach && released <= index && !cancel->isCancelled()) {
            QTimer tick;
            tick.setSingleShot(true);
            tick.start(5);
            co_await tick;
        }
        if (cancel->isCancelled())
            throw CancellationError();
        if (failAt)
            failAt(index);
        ShareJob::File f;
        f.file = QStringLiteral("prep_%1.bin").arg(index);
        writeFile(staging + u'/' + f.file, "prepared");
        f.kind = item.kind;
        f.name = item.originalName;
        f.size = 8;
        co_return f;
    }
};

struct ShareFolder {
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("Share"));
    ShareJobStore jobs{root};

    void signIn(const QString& userId, std::vector<ChatSummary> chats, std::vector<MyChatActivity> activity = {})
    {
        ShareSnapshot s;
        s.userId = userId;
        s.chats = std::move(chats);
        s.activity = std::move(activity);
        s.savedAt = Date::now();
        s.save(root);
    }
    // The kept chats, as the program reads them on its worker.
    std::optional<ShareSnapshot> snapshot() const { return ShareSnapshot::load(root); }
    MacShareModel::Dependencies deps(ShareMediaPreparing& media, int* handOffs)
    {
        MacShareModel::Dependencies d;
        d.jobs = jobs;
        d.media = &media;
        d.handOff = [handOffs] { ++*handOffs; };
        d.now = [] { return Date::fromMicroseconds(1'800'000'000'000'000); };
        return d;
    }
    // A staged item of the model's staging folder.
    ShareIncoming stage(const QString& staging, const QString& name, ShareKind kind)
    {
        const QString path = staging + QStringLiteral("/in_") + name;
        writeFile(path, "incoming");
        return ShareIncoming{path, name, std::nullopt, kind, 8};
    }
};

} // namespace qelt::test
