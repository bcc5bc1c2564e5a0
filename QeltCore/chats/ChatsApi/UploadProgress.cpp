/*
 * Holds the latest fraction of each upload under a lock and announces changes with a signal.
 * Values enter through set() or report(), are clamped and stored, and are published once the lock
 * is released; clear() drops the key and publishes a change without a fraction.
 */
#include "ChatsApi/UploadProgress.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <algorithm>
#include <cmath>

namespace qelt {

UploadProgress::UploadProgress(QObject* parent) : QObject(parent) {}

void UploadProgress::set(const QString& key, double fraction)
{
    // Not a number counts as nothing done: clamping would keep it as it is.
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    {
        std::lock_guard guard(m_lock);
        const auto it = m_values.constFind(key);
        // Whole percents are compared by truncation: after 0.421, a report of 0.429 is also 42, so
        // it is dropped and 0.421 stays stored.
        if (it != m_values.constEnd() && qint64(*it * 100) == qint64(clamped * 100))
            return;
        m_values.insert(key, clamped);
    }
    // Published outside the lock, since a directly called listener may call fraction() or set(),
    // and the mutex is not recursive.
    publish(Change{key, clamped});
}

void UploadProgress::report(const QString& key, qint64 sent, qint64 total)
{
    if (const std::optional<double> done = fraction(sent, total))
        set(key, *done);
}

void UploadProgress::clear(const QString& key)
{
    {
        std::lock_guard guard(m_lock);
        if (!m_values.remove(key))
            return;
    }
    publish(Change{key, std::nullopt});
}

std::optional<double> UploadProgress::fraction(const QString& key) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_values.constFind(key);
    return it == m_values.constEnd() ? std::nullopt : std::optional<double>(*it);
}

std::optional<double> UploadProgress::fraction(qint64 sent, qint64 total)
{
    if (total <= 0)
        return std::nullopt;
    return std::clamp(double(sent) / double(total), 0.0, 1.0);
}

double UploadProgress::combined(qint64 index, qint64 count, double fraction)
{
    if (count <= 0)
        return fraction;
    const double current = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    // With index 1, count 4 and fraction 0.5 this gives (1 + 0.5) / 4 = 0.375.
    return std::clamp((double(index) + current) / double(count), 0.0, 1.0);
}

void UploadProgress::publish(Change change)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        Q_EMIT changed(change);
        return;
    }
    QMetaObject::invokeMethod(
        app, [self = QPointer<UploadProgress>(this), change = std::move(change)] {
            // A hub destroyed before the queued call runs emits nothing.
            if (self)
                Q_EMIT self->changed(change);
        },
        Qt::QueuedConnection);
}

} // namespace qelt
