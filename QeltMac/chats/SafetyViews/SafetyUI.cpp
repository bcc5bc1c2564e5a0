/*
 * Keeps what the safety flows currently ask for, and runs blocks, unblocks and reports. A setter
 * stores its value and signals only a real change, so that a listener can read it back. A block or
 * unblock is remembered in a list and handed to the port; answered later matches the port's reply
 * to that entry and turns it into a notice. Changing the port drops the pending requests and
 * questions, and the raised epoch stops an offer still waiting out its pause.
 */
#include "SafetyViews/SafetyUI.h"

#include "SafetyStores/BlockListPort.h"
#include "SafetyStores/SafetyTexts.h"
#include "Support/SharedTask.h"

#include <QtCore/QTimer>
#include <QCoro/QCoroTimer>

#include <algorithm>

namespace qelt {

ReportSheet::Submit SafetyUI::reportSubmit(AwaitedSubmit send)
{
    return [send = std::move(send)](ReportReason reason, std::optional<QString> comment,
                                    ReportSheet::Answered answered) {
        startDetached([send, reason, comment = std::move(comment),
                       answered = std::move(answered)]() -> QCoro::Task<void> {
            // With no send function this text is the answer; otherwise the result replaces it, and
            // an empty result means success.
            std::optional<QString> failure = SafetyTexts::offline;
            if (send) {
                auto sending = send(reason, comment);
                failure = co_await std::move(sending);
            }
            if (answered)
                answered(std::move(failure));
        });
    };
}

SafetyUI::SafetyUI(QObject* parent) : QObject(parent)
{
    m_pause = []() -> QCoro::Task<void> {
        // A local of the coroutine, so the timer lives in its frame until the wait is over.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(offerDelayMs);
        co_await timer;
    };
}

SafetyUI::~SafetyUI() = default;

BlockListPort* SafetyUI::blocks() const
{
    return m_blocks;
}

void SafetyUI::setBlocks(BlockListPort* blocks)
{
    if (blocks == m_blocks)
        return;
    // The old port is let go first, so its late answers cannot give notices under the new one.
    for (const QMetaObject::Connection& c : m_follow)
        disconnect(c);
    m_follow.clear();
    m_blocks = blocks;
    // Another account: nothing asked in the last one is carried out in this one.
    ++m_epoch;
    m_askedBlocks.clear();
    m_askedUnblocks.clear();
    // These signal their changes with the new port already in place, for slots that look at it.
    setReporting(std::nullopt);
    setConfirmBlock(std::nullopt);
    setOfferBlock(std::nullopt);
    if (blocks) {
        m_follow << connect(blocks, &BlockListPort::idsChanged, this, &SafetyUI::blocksChanged)
                 << connect(blocks, &BlockListPort::busyChanged, this, &SafetyUI::blocksChanged)
                 << connect(blocks, &BlockListPort::blockAnswered, this, &SafetyUI::answered)
                 << connect(blocks, &QObject::destroyed, this, &SafetyUI::blocksChanged);
    }
    Q_EMIT blocksChanged();
}

void SafetyUI::setReporting(std::optional<Reporting> reporting)
{
    // Stopping on an equal value also ends loops, as when a closing sheet clears what is already
    // cleared.
    if (reporting == m_reporting)
        return;
    m_reporting = std::move(reporting);
    Q_EMIT reportingChanged();
}

void SafetyUI::setConfirmBlock(std::optional<BlockedUser> user)
{
    if (user == m_confirmBlock)
        return;
    m_confirmBlock = std::move(user);
    Q_EMIT confirmBlockChanged();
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

// Without a port nobody counts as blocked, nor as busy below.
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
    // The connection ends with the context, or sooner through the returned handle.
    return connect(this, &SafetyUI::blocksChanged, context, std::move(handler));
}

void SafetyUI::block(const BlockedUser& user)
{
    // A block already on its way gives the one notice when it ends: this one would
    // report a success that has not happened yet.
    if (isBusy(user.id))
        return;
    if (!m_blocks) {
        setToast(SafetyTexts::blockFailed(SafetyTexts::networkError));
        return;
    }
    // Nothing cancels it: a screen that goes away does not stop a block it started.
    m_askedBlocks.push_back(user);
    // Asked after the entry is stored, so even an answer given during this call would find it.
    m_blocks->requestBlock(user);
}

void SafetyUI::unblock(const QString& userId, const QString& name)
{
    if (!m_blocks) {
        setToast(SafetyTexts::unblockFailed(SafetyTexts::networkError));
        return;
    }
    BlockedUser user;
    user.id = userId;
    user.name = name;
    m_askedUnblocks.push_back(user);
    m_blocks->requestUnblock(userId);
}

void SafetyUI::answered(const QString& userId, bool block, const std::optional<QString>& failure)
{
    std::vector<BlockedUser>& asked = block ? m_askedBlocks : m_askedUnblocks;
    const auto it = std::find_if(asked.begin(), asked.end(), [&](const BlockedUser& u) { return u.id == userId; });
    // A change that was not asked for here has no entry and gives no notice.
    if (it == asked.end())
        return;
    // Copied out before erase, which ends the entry it comes from.
    const QString name = SafetyTexts::targetName(it->name);
    asked.erase(it);
    if (block)
        setToast(failure ? SafetyTexts::blockFailed(*failure) : SafetyTexts::blocked(name));
    else
        setToast(failure ? SafetyTexts::unblockFailed(*failure) : SafetyTexts::unblocked(name));
}

void SafetyUI::reportSent(const ReportTarget& target)
{
    setToast(SafetyTexts::sent);
    // Only a person is offered for blocking, and only one not blocked yet.
    if (target.type != ReportTargetType::user || isBlocked(target.id))
        return;
    // Everything goes in as parameters, which the coroutine keeps in its frame; captures would be
    // gone with this temporary lambda once the statement ends.
    [](QPointer<SafetyUI> self, Pause pause, ReportTarget target, quint64 epoch) -> QCoro::Task<void> {
        if (pause) {
            auto waiting = pause();
            co_await std::move(waiting);
        }
        // Say the report was sent in epoch 3 and the account changed during the pause: the epoch
        // is now 4 and no offer is made. If the SafetyUI was destroyed meanwhile, self is null.
        if (self && self->m_epoch == epoch)
            self->setOfferBlock(target);
    }(this, m_pause, target, m_epoch);
}

QCoro::Task<std::optional<QString>> SafetyUI::sendReport(ReportTarget target, ReportReason reason,
                                                         std::optional<QString> comment)
{
    if (!m_report)
        co_return SafetyTexts::offline;
    // The local copy keeps the callable alive through the await, even if the member is replaced
    // meanwhile.
    Report report = m_report;
    auto sending = report(std::move(target), reason, std::move(comment));
    co_return co_await std::move(sending);
}

} // namespace qelt
