#include "Shell/TextScaleSetting.h"

#include "Settings/UserDefaults.h"

#include <QtCore/QThread>

namespace qelt {

TextScaleSetting::TextScaleSetting(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_scale(TextScale::fromStoredValue(defaults.string(TextScale::storageKey)).value_or(TextScale::defaultValue()))
{
    // The store announces writes of other processes to the file on its own thread, which
    // is this one: the size follows them in every window.
    connect(&defaults, &UserDefaults::changed, this, &TextScaleSetting::reload);
}

void TextScaleSetting::set(double value)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const TextScale snapped = TextScale::fromNearest(value);
    if (snapped == m_scale)
        return;
    m_scale = snapped;
    Q_EMIT scaleChanged(m_scale);
    m_defaults.set(TextScale::storageKey, snapped.storedValue());
}

void TextScaleSetting::reload()
{
    Q_ASSERT(QThread::currentThread() == thread());
    const auto stored = TextScale::fromStoredValue(m_defaults.string(TextScale::storageKey));
    if (!stored || *stored == m_scale)
        return;
    m_scale = *stored;
    Q_EMIT scaleChanged(m_scale);
}

} // namespace qelt
