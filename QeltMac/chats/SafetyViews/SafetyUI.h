#pragma once
// The application's one entry for the block, unblock and report flows: a view sets
// one of its values or calls one operation, and the presenter over the main window
// shows the confirmation, the report sheet, the offer to block after a report and
// the outcome notice. It reaches the signed-in account's block list (none while
// nobody is signed in) and files complaints through the container's report call.
// Main thread only; it outlives sign-ins.

#include "Account/BlockedUser.h"
#include "ChatPane/ChatSafetyFlows.h"
#include "SafetyStores/ReportRequest.h"
#include "SafetyViews/ReportSheet.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class BlockListPort;

// The report a social pane asks for: set to open the sheet, cleared to close it.
struct SocialReportItem {
    ReportTarget target;
    // Another key is another sheet.
    QString id() const { return reportKey(target); }
    friend bool operator==(const SocialReportItem&, const SocialReportItem&) = default;
};

class SafetyUI final : public QObject, public ChatSafetyFlows {
    Q_OBJECT
public:
    // Files the complaint; nothing on success, else the text the sheet shows.
    using Report = std::function<QCoro::Task<std::optional<QString>>(ReportTarget, ReportReason, std::optional<QString>)>;
    // The pause between the sent notice and the offer to block.
    using Pause = std::function<QCoro::Task<void>()>;
    static constexpr int offerDelayMs = 350;
    // The report sheet's target; another key is another sheet.
    using Reporting = SocialReportItem;

    explicit SafetyUI(QObject* parent = nullptr);
    ~SafetyUI() override;

    // The signed-in account's block list, or none. Another list is another account:
    // the sheet, the alerts and what is on its way from the last one are dropped.
    void setBlocks(BlockListPort* blocks);
    BlockListPort* blocks() const;
    void setReport(Report report) { m_report = std::move(report); }
    void setPause(Pause pause) { m_pause = std::move(pause); }

    const std::optional<Reporting>& reporting() const { return m_reporting; }
    void setReporting(std::optional<Reporting> reporting);
    const std::optional<BlockedUser>& confirmBlock() const { return m_confirmBlock; }
    void setConfirmBlock(std::optional<BlockedUser> user);
    const std::optional<ReportTarget>& offerBlock() const { return m_offerBlock; }
    void setOfferBlock(std::optional<ReportTarget> target);
    const std::optional<QString>& toast() const { return m_toast; }
    void setToast(std::optional<QString> toast);

    // Blocks through the list and tells the outcome; the two alerts call it.
    void block(const BlockedUser& user);
    // The report sheet closed after a successful send: the notice, then for a person
    // not blocked yet the offer to block them.
    void reportSent(const ReportTarget& target);
    // What the report sheet sends through.
    QCoro::Task<std::optional<QString>> sendReport(ReportTarget target, ReportReason reason,
                                                   std::optional<QString> comment);
    // The report sheet's send over an awaited one: the sheet asks and returns at once, the
    // send runs here to its end and answers the sheet, if it is still there. No send: offline.
    using AwaitedSubmit = std::function<QCoro::Task<std::optional<QString>>(ReportReason, std::optional<QString>)>;
    static ReportSheet::Submit reportSubmit(AwaitedSubmit send);

    // ChatSafetyFlows
    bool isBlocked(const QString& userId) const override;
    bool isBusy(const QString& userId) const override;
    void confirmBlock(const BlockedUser& user) override { setConfirmBlock(user); }
    void unblock(const QString& userId, const QString& name) override;
    void report(const ReportTarget& target) override { setReporting(Reporting{target}); }
    void note(const QString& userId, bool blocked, const QString& name) override;
    // The same for an answer made for `owner`'s sign-in: dropped when another holds the list.
    void note(const QString& userId, bool blocked, const QString& name, const std::optional<QString>& owner);
    QMetaObject::Connection subscribeChanges(QObject* context, std::function<void()> handler) override;

Q_SIGNALS:
    void reportingChanged();
    void confirmBlockChanged();
    void offerBlockChanged();
    void toastChanged();
    // The block list, its busy set, or which list it is, changed.
    void blocksChanged();

private:
    // Tells the outcome of a block or an unblock this presenter asked for.
    void answered(const QString& userId, bool block, const std::optional<QString>& failure);

    QPointer<BlockListPort> m_blocks;
    QList<QMetaObject::Connection> m_follow;
    Report m_report;
    Pause m_pause;
    std::optional<Reporting> m_reporting;
    std::optional<BlockedUser> m_confirmBlock;
    std::optional<ReportTarget> m_offerBlock;
    std::optional<QString> m_toast;
    // The blocks and unblocks asked of the current list, with the names their notices tell.
    std::vector<BlockedUser> m_askedBlocks;
    std::vector<BlockedUser> m_askedUnblocks;
    // Moves with every change of account; work started before it says nothing after.
    quint64 m_epoch = 0;
};

} // namespace qelt
