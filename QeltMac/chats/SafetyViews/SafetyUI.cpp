#include "SafetyViews/SafetyUI.h"

#include "SafetyStores/BlockListStore.h"
#include "SafetyStores/SafetyTexts.h"

#include <QtCore/QTimer>
#include <QCoro/QCoroTimer>

namespace qelt {

SafetyUI::SafetyUI(QObject* parent) : QObject(parent)
{
    m_pause = []() -> QCoro::Task<void> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(offerDelayMs);
        co_await timer;
    };
}

SafetyUI::~SafetyUI() = default;

BlockListStore* SafetyUI::blocks() const
{
    return m_blocks;
}

void SafetyUI::setBlocks(BlockListStore* blocks)
{
    if (blocks == m_blocks)
        return;
    for (const QMetaObject::Connection& c : m_follow)
        disconnect(c);
    m_follow.clear();
    m_blocks = blocks;
    // Another account: nothing asked in the last one is carried out in this one.
    ++m_epoch;
    setReporting(std::nullopt);
    setPendingBlock(std::nullopt);
    setOfferBlock(std::nullopt);
    if (blocks) {
        m_follow << connect(blocks, &BlockListStore::idsChanged, this, &SafetyUI::blocksChanged)
                 << connect(blocks, &BlockListStore::busyChanged, this, &SafetyUI::blocksChanged)
                 << connect(blocks, &QObject::destroyed, this, &SafetyUI::blocksChanged);
    }
    Q_EMIT blocksChanged();
}

void SafetyUI::setReporting(std::optional<SocialReportItem> reporting)
{
    if (reporting == m_reporting)
        return;
    m_reporting = std::move(reporting);
    Q_EMIT reportingChanged();
}

void SafetyUI::setPendingBlock(std::optional<BlockedUser> user)
{
    if (user == m_confirmBlock)
        return;
    m_confirmBlock = std::move(user);
    Q_EMIT pendingBlockChanged();
}

void SafetyUI::setOfferBlock(std::optional<ReportTarget> target)
{
    if (target == m_offerBlock)
        return;
    m_offerBlock = std::move(target);
    Q_EMIT offerBlockChanged();
}

void SafetyUI::setToast(std::optional<QString> toast)
{
    if (toast == m_toast)
        return;
    m_toast = std::move(toast);
    Q_EMIT toastChanged();
}

bool SafetyUI::isBlocked(const QString& userId) const
{
    return m_blocks && m_blocks->isBlocked(userId);
}

bool SafetyUI::isBusy(const QString& userId) const
{
    return m_blocks && m_blocks->busy().contains(userId);
}

void SafetyUI::note(const QString& userId, bool blocked, const QString& name)
{
    if (m_blocks)
        m_blocks->note(userId, blocked, name);
}

void SafetyUI::note(const QString& userId, bool blocked, const QString& name, const std::optional<QString>& owner)
{
    if (m_blocks)
        m_blocks->note(userId, blocked, name, owner);
}

QMetaObject::Connection SafetyUI::subscribeChanges(QObject* context, std::function<void()> handler)
{
    return connect(this, &SafetyUI::blocksChanged, context, std::move(handler));
}

void SafetyUI::block(const BlockedUser& user)
{
    // A block already on its way gives the one notice when it ends: this one would
    // report a success that has not happened yet.
    if (isBusy(user.id))
        return;
    // Nothing cancels it: a screen that goes away does not stop a block it started.
    [](QPointer<SafetyUI> self, QPointer<BlockListStore> blocks, BlockedUser user, quint64 epoch) -> QCoro::Task<void> {
        std::optional<QString> failure = SafetyTexts::networkError;
        if (blocks) {
            auto blocking = blocks->block(user);
            failure = co_await std::move(blocking);
        }
        if (!self || self->m_epoch != epoch)
            co_return;
        self->setToast(failure ? SafetyTexts::blockFailed(*failure)
                               : SafetyTexts::blocked(SafetyTexts::targetName(user.name)));
    }(this, m_blocks, user, m_epoch);
}

void SafetyUI::unblock(const QString& userId, const QString& name)
{
    [](QPointer<SafetyUI> self, QPointer<BlockListStore> blocks, QString userId, QString name,
       quint64 epoch) -> QCoro::Task<void> {
        std::optional<QString> failure = SafetyTexts::networkError;
        if (blocks) {
            auto unblocking = blocks->unblock(userId);
            failure = co_await std::move(unblocking);
        }
        if (!self || self->m_epoch != epoch)
            co_return;
        self->setToast(failure ? SafetyTexts::unblockFailed(*failure)
                               : SafetyTexts::unblocked(SafetyTexts::targetName(name)));
    }(this, m_blocks, userId, name, m_epoch);
}

void SafetyUI::reportSent(const ReportTarget& target)
{
    setToast(SafetyTexts::sent);
    // Only a person is offered for blocking, and only one not blocked yet.
    if (target.type != ReportTargetType::user || isBlocked(target.id))
        return;
    [](QPointer<SafetyUI> self, Pause pause, ReportTarget target, quint64 epoch) -> QCoro::Task<void> {
        if (pause) {
            auto waiting = pause();
            co_await std::move(waiting);
        }
        if (self && self->m_epoch == epoch)
            self->setOfferBlock(target);
    }(this, m_pause, target, m_epoch);
}

QCoro::Task<std::optional<QString>> SafetyUI::sendReport(ReportTarget target, ReportReason reason,
                                                         std::optional<QString> comment)
{
    if (!m_report)
        co_return SafetyTexts::offline;
    Report report = m_report;
    auto sending = report(std::move(target), reason, std::move(comment));
    co_return co_await std::move(sending);
}

} // namespace qelt
