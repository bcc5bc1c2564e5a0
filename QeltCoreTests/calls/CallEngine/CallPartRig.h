#pragma once
// What a part of the call engine hands its owner, written down for the part's tests: the
// signals it sends to peers, its log lines, and the steps it runs as work in flight.

#include "Values/JSONValue.h"

#include <QtCore/QStringList>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace qelt::test {

struct PartOwnerLog {
    std::vector<std::pair<QString, JSONValue>> sent;
    QStringList lines;
    int inFlight = 0;

    // A step counted in inFlight until it ends.
    void track(std::function<QCoro::Task<void>()> job)
    {
        ++inFlight;
        run(this, std::move(job));
    }
    // The type of each signal sent, with its peer.
    QStringList sentTypes() const
    {
        QStringList out;
        for (const auto& [to, data] : sent)
            out << to + u' ' + data[u"type"].stringValue().value_or(QString());
        return out;
    }
    bool logged(const QString& text) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); });
    }

private:
    static QCoro::Task<void> run(PartOwnerLog* log, std::function<QCoro::Task<void>()> job)
    {
        try {
            co_await job();
        } catch (...) {
        }
        --log->inFlight;
    }
};

} // namespace qelt::test
