/*
 * Asks the desktop portal over D-Bus to let the user pick a screen or window, and returns a
 * session with the stream's node and a PipeWire descriptor. pick() is a coroutine that takes the
 * steps in order: properties, CreateSession, SelectSources, Start, OpenPipeWireRemote. Each runs
 * through call(), where the first of the bus reply or error, the Response signal, the deadline and
 * a cancel settles the answer. m_generation tells a pick that it has been replaced. Sessions are
 * tracked weakly so that closed ones can be marked; the others close themselves on the bus with
 * their last holder.
 */
#include "CallMedia/ScreenCastPortal.h"

#include "CallMedia/MainThreadResult.h"

#include "CallPorts/CallClock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusUnixFileDescriptor>
#include <QtDBus/QDBusVariant>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace qelt {

ScreenSource systemPickerSource()
{
    ScreenSource source;
    source.id = "system";
    source.kind = ScreenShareTarget::Kind::display;
    source.title = "Выбрать экран или окно";
    source.subtitle = "в окне системы";
    source.target.title = "экран";
    source.systemPicker = true;
    return source;
}

namespace {

const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString sessionPrefix = QStringLiteral("/org/freedesktop/portal/desktop/session/");

// The portal's source types: a monitor, a window.
constexpr uint monitorSource = 1;
constexpr uint windowSource = 2;
// A side beyond any screen is a broken answer, not a size.
constexpr int largestSide = 16384;

QDBusMessage sourceTypesQuery(const QString& service)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, desktopPath, propertiesInterface, QStringLiteral("Get"));
    get << screenCastInterface << QStringLiteral("AvailableSourceTypes");
    return get;
}

// An empty reply or another type comes out as 0, which means no source types.
uint sourceTypesOf(const QDBusMessage& reply)
{
    return reply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
}

QDBusMessage propertiesQuery(const QString& service)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, desktopPath, propertiesInterface, QStringLiteral("GetAll"));
    get << screenCastInterface;
    return get;
}

// The pointer drawn into the frames, else left out; its own stream is not read.
constexpr uint hiddenCursor = 1;
constexpr uint embeddedCursor = 2;
// Restore tokens and persistent grants came with version 4 of the interface.
constexpr uint persistingVersion = 4;
constexpr uint persistUntilRevoked = 2;

// The portal's sessions live under its own path; anything else is not one of its answers.
bool validSessionPath(const QString& path)
{
    // The bare prefix ends in a slash and so fails, while the prefix followed by 1_42/qelt4321_7
    // passes.
    if (!path.startsWith(sessionPrefix) || path.endsWith(QLatin1Char('/')) || path.contains(QStringLiteral("//")))
        return false;
    return std::all_of(path.begin(), path.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
               || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('/');
    });
}

bool unanswered(const QString& errorName)
{
    // The bus's own timeouts are told apart from refusals, so pick() reports them like a missed
    // deadline.
    return errorName == QLatin1String("org.freedesktop.DBus.Error.NoReply")
           || errorName == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

struct GrantedStream {
    uint32_t node = 0;
    int width = 0;
    int height = 0;
    uint sourceType = monitorSource;
};

// The first stream of Start's answer, a(ua{sv}); none when the answer has another shape.
std::optional<GrantedStream> firstStream(const QVariant& value)
{
    if (!value.canConvert<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument streams = value.value<QDBusArgument>();
    if (streams.currentSignature() != QLatin1String("a(ua{sv})"))
        return std::nullopt;
    std::optional<GrantedStream> first;
    streams.beginArray();
    while (!streams.atEnd()) {
        uint node = 0;
        QVariantMap properties;
        streams.beginStructure();
        streams >> node >> properties;
        streams.endStructure();
        // Later streams are read and dropped, so that the reading stands at the array's end before
        // endArray().
        if (first)
            continue;
        GrantedStream stream;
        stream.node = node;
        const QVariant size = properties.value(QStringLiteral("size"));
        if (size.canConvert<QDBusArgument>()) {
            const QDBusArgument pair = size.value<QDBusArgument>();
            if (pair.currentSignature() == QLatin1String("(ii)")) {
                int width = 0, height = 0;
                pair.beginStructure();
                pair >> width >> height;
                pair.endStructure();
                // A size of 1920 by 1080 is taken; 20000 by 1080 leaves both sides at 0, and the
                // stream is still used.
                if (width > 0 && height > 0 && width <= largestSide && height <= largestSide) {
                    stream.width = width;
                    stream.height = height;
                }
            }
        }
        if (properties.contains(QStringLiteral("source_type")))
            stream.sourceType = properties.value(QStringLiteral("source_type")).toUInt();
        first = stream;
    }
    streams.endArray();
    return first;
}

} // namespace

ScreenCastSession::ScreenCastSession(QDBusConnection bus, QString service, QString handle)
    : m_bus(std::move(bus)), m_service(std::move(service)), m_handle(std::move(handle))
{
}

ScreenCastSession::~ScreenCastSession()
{
    if (m_remote >= 0)
        ::close(m_remote);
    // Sending needs no event loop, so the last holder may be any thread.
    if (!m_closed.load())
        m_bus.send(QDBusMessage::createMethodCall(m_service, m_handle, sessionInterface, QStringLiteral("Close")));
}

int ScreenCastSession::duplicateRemote() const
{
    // The caller owns the copy and must close it. -1 means no remote yet or a failed fcntl.
    return m_remote >= 0 ? ::fcntl(m_remote, F_DUPFD_CLOEXEC, 0) : -1;
}

ScreenShareTarget ScreenCastPick::target() const
{
    ScreenShareTarget target;
    if (!session)
        return target;
    target.kind = session->kind();
    target.sourceId = int64_t(session->node());
    target.pixelWidth = session->width();
    target.pixelHeight = session->height();
    target.title = session->kind() == ScreenShareTarget::Kind::window ? "окно" : "экран";
    target.portal = session;
    return target;
}

// What one step came to. Only the fields of its kind are filled: reply for a plain method reply,
// code and results for a Response, error when the bus returned one. The defaults stand for a
// failed step with a non-zero code.
struct ScreenCastPortal::Answer {
    enum class Kind { reply, response, failed, timedOut, superseded };
    Kind kind = Kind::failed;
    uint code = 2;
    QVariantMap results;
    QDBusMessage reply;
    QString error;
};

// Shared by the waiting coroutine, the bus callbacks and m_requests, so it lives until the last of
// them lets go. paths lists where its Response is awaited, for the cleanup and for cancelPick().
struct ScreenCastPortal::Step {
    MainThreadResult<Answer> result;
    QStringList paths;
};

ScreenCastPortal::ScreenCastPortal(QDBusConnection bus, QString service, std::shared_ptr<CallClock> clock,
                                   QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_service(std::move(service)), m_clock(std::move(clock))
{
}

ScreenCastPortal::~ScreenCastPortal() = default;

bool ScreenCastPortal::waylandSession()
{
    return qgetenv("XDG_SESSION_TYPE") == "wayland" || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

bool ScreenCastPortal::answers(const QDBusConnection& bus, const QString& service, int timeoutMilliseconds)
{
    if (!bus.isConnected())
        return false;
    // Blocks the calling thread for up to the timeout. A portal that answers but offers neither
    // monitors nor windows counts as no answer.
    const QDBusMessage reply = bus.call(sourceTypesQuery(service), QDBus::Block, timeoutMilliseconds);
    return reply.type() == QDBusMessage::ReplyMessage && (sourceTypesOf(reply) & (monitorSource | windowSource));
}

ScreenCastPortal& ScreenCastPortal::shared()
{
    // The portal is a child of qApp and is deleted with it; the QPointer then reads null and a
    // later call makes a new one.
    static QPointer<ScreenCastPortal> portal;
    if (!portal)
        portal = new ScreenCastPortal(QDBusConnection::sessionBus(), desktopService,
                                      std::make_shared<SystemCallClock>(), qApp);
    return *portal;
}

QDBusMessage ScreenCastPortal::method(const QString& name) const
{
    return QDBusMessage::createMethodCall(m_service, desktopPath, screenCastInterface, name);
}

QString ScreenCastPortal::nextToken()
{
    // Process 4321 with the counter at 7 gives qelt4321_7; the counter keeps each token of this
    // object different.
    return QStringLiteral("qelt%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_tokens);
}

QString ScreenCastPortal::requestPath(const QString& token) const
{
    // The portal names a request after the caller's unique name, without ':' and with '_'
    // for '.'; listening there before calling misses no early answer.
    QString sender = m_bus.baseService();
    // The unique name :1.42 becomes 1_42, so token qelt4321_7 is awaited at
    // /org/freedesktop/portal/desktop/request/1_42/qelt4321_7.
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
    return desktopPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// Sends one message and waits for its single answer. Without viaRequest that is the method's
// reply; with it the reply names only the request, and the outcome comes in a Response signal. The
// deadline covers both.
QCoro::Task<ScreenCastPortal::Answer> ScreenCastPortal::call(QDBusMessage message, double timeout, bool viaRequest,
                                                             uint64_t generation)
{
    auto step = std::make_shared<Step>();
    // An answer already posted when cancelPick() runs still wins over the cancel, so the old pick
    // may get as far as its next step; it is stopped here before anything is sent.
    if (generation != m_generation) {
        Answer superseded;
        superseded.kind = Answer::Kind::superseded;
        co_return superseded;
    }
    const auto listen = [this, step](const QString& path) {
        // A portal that returns the predicted path brings it here a second time, and one
        // connection is enough.
        if (step->paths.contains(path))
            return;
        step->paths << path;
        m_requests.insert(path, step);
        m_bus.connect(m_service, path, requestInterface, QStringLiteral("Response"), this,
                      SLOT(onResponse(QDBusMessage)));
    };
    if (viaRequest) {
        const QString token = nextToken();
        QVariantList arguments = message.arguments();
        // The options map is the last argument of each request method used here, and the token
        // goes in beside what the caller set.
        QVariantMap options = arguments.isEmpty() ? QVariantMap() : arguments.last().toMap();
        options.insert(QStringLiteral("handle_token"), token);
        if (arguments.isEmpty())
            arguments << options;
        else
            arguments.last() = options;
        message.setArguments(arguments);
        listen(requestPath(token));
    }
    m_current = step;
    const MainThreadResult<Answer> result = step->result;
    // Copies of the result share one state, so whichever callback resolves it first decides. For a
    // 30 s timeout the bus call below gets 35000 ms, which leaves this timer to fire before it.
    const auto deadline = m_clock->after(timeout, this, [result] {
        Answer late;
        late.kind = Answer::Kind::timedOut;
        result.resolve(late);
    });
    // The deadline, not the bus, decides when a step counts as unanswered.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, int(timeout * 1000) + 5000), this);
    QPointer<ScreenCastPortal> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self, step, viaRequest, listen, result](
                                                                   QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusMessage reply = finished->reply();
        Answer answer;
        if (reply.type() != QDBusMessage::ReplyMessage) {
            answer.kind = unanswered(reply.errorName()) ? Answer::Kind::timedOut : Answer::Kind::failed;
            answer.error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
            result.resolve(answer);
            return;
        }
        if (!viaRequest) {
            answer.kind = Answer::Kind::reply;
            answer.reply = reply;
            result.resolve(answer);
            return;
        }
        // An older portal answers at a path of its own choosing.
        const QString handle = reply.arguments().value(0).value<QDBusObjectPath>().path();
        if (self && !handle.isEmpty())
            listen(handle);
    });
    Answer answer = co_await result;
    deadline->cancel();
    // The object may have been deleted during the wait; its members are then off limits.
    if (!self)
        co_return answer;
    for (const QString& path : std::as_const(step->paths)) {
        m_requests.remove(path);
        m_bus.disconnect(m_service, path, requestInterface, QStringLiteral("Response"), this,
                         SLOT(onResponse(QDBusMessage)));
    }
    // After a cancel m_current can already be the step of the next pick, which must stay.
    if (m_current == step)
        m_current.reset();
    co_return answer;
}

void ScreenCastPortal::onResponse(const QDBusMessage& message)
{
    // A Response for a step already cleaned up finds no entry and is dropped.
    const auto step = m_requests.value(message.path());
    if (!step)
        return;
    const QVariantList arguments = message.arguments();
    Answer answer;
    answer.kind = Answer::Kind::response;
    // A Response without a code is read as 2, which pick() takes as a refusal, not as success.
    answer.code = arguments.value(0, QVariant(2u)).toUInt();
    if (arguments.size() > 1)
        answer.results = qdbus_cast<QVariantMap>(arguments.at(1));
    step->result.resolve(answer);
}

void ScreenCastPortal::onSessionClosed(const QDBusMessage& message)
{
    // The flag keeps the session's destructor from sending Close to a session that is gone, and
    // lets pick() notice a closure before the grant.
    if (const auto session = m_sessions.take(message.path()).lock())
        session->m_closed.store(true);
}

void ScreenCastPortal::forgetSession(const QString& handle)
{
    // Ends only the bookkeeping here; the Close call is left to the session's destructor.
    m_sessions.remove(handle);
    m_bus.disconnect(m_service, handle, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(onSessionClosed(QDBusMessage)));
}

void ScreenCastPortal::cancelPick()
{
    const std::shared_ptr<Step> waiting = std::exchange(m_current, nullptr);
    if (!waiting)
        return;
    ++m_generation;
    // The portal closes the picker of a request that is closed.
    for (const QString& path : std::as_const(waiting->paths))
        m_bus.send(QDBusMessage::createMethodCall(m_service, path, requestInterface, QStringLiteral("Close")));
    Answer superseded;
    superseded.kind = Answer::Kind::superseded;
    // The result is delivered through the event loop, so the old pick resumes after this call has
    // returned, not inside it.
    waiting->result.resolve(superseded);
}

QCoro::Task<ScreenCastPick> ScreenCastPortal::pick()
{
    cancelPick();
    const uint64_t generation = ++m_generation;
    QPointer<ScreenCastPortal> self(this);
    const auto outcome = [](ScreenCastPick::Outcome kind, QString detail) {
        ScreenCastPick pick;
        pick.outcome = kind;
        pick.detail = std::move(detail);
        return pick;
    };
    // What a step that did not go through comes to; none when it went through.
    const auto failure = [&](const Answer& answer) -> std::optional<ScreenCastPick> {
        // A replaced pick is reported as cancelled, like the user's own cancel with code 1; any
        // other non-zero code is a refusal.
        switch (answer.kind) {
        case Answer::Kind::superseded:
            return outcome(ScreenCastPick::Outcome::cancelled, QStringLiteral("заменён новым выбором"));
        case Answer::Kind::timedOut:
            return outcome(ScreenCastPick::Outcome::noAnswer, QStringLiteral("портал не ответил"));
        case Answer::Kind::failed:
            return outcome(ScreenCastPick::Outcome::refused, answer.error);
        case Answer::Kind::response:
            if (answer.code == 1)
                return outcome(ScreenCastPick::Outcome::cancelled, QStringLiteral("отменено"));
            if (answer.code != 0)
                return outcome(ScreenCastPick::Outcome::refused, QStringLiteral("портал отказал"));
            return std::nullopt;
        case Answer::Kind::reply:
            return std::nullopt;
        }
        return outcome(ScreenCastPick::Outcome::refused, {});
    };

    Answer types = co_await call(propertiesQuery(m_service), stepTimeout, false, generation);
    if (auto failed = failure(types))
        co_return *failed;
    const QVariantMap properties = qdbus_cast<QVariantMap>(types.reply.arguments().value(0));
    // The mask drops source types not handled here: an offer of 7 becomes 3, monitors and windows,
    // and 4 becomes 0, which is refused below.
    const uint wanted = properties.value(QStringLiteral("AvailableSourceTypes")).toUInt() & (monitorSource | windowSource);
    const uint cursorModes = properties.value(QStringLiteral("AvailableCursorModes")).toUInt();
    // Persistence needs both a portal of version 4 or later and somewhere to keep the next token,
    // since each token is good for one use.
    const bool persists = properties.value(QStringLiteral("version")).toUInt() >= persistingVersion && m_grants.keep;
    if (!wanted)
        co_return outcome(ScreenCastPick::Outcome::refused, QStringLiteral("портал не показывает экраны"));

    QDBusMessage create = method(QStringLiteral("CreateSession"));
    create << QVariantMap{{QStringLiteral("session_handle_token"), nextToken()}};
    Answer created = co_await self->call(create, stepTimeout, true, generation);
    if (auto failed = failure(created))
        co_return *failed;
    const QVariant handleValue = created.results.value(QStringLiteral("session_handle"));
    const QString handle = handleValue.userType() == qMetaTypeId<QDBusObjectPath>()
        ? handleValue.value<QDBusObjectPath>().path()
        : handleValue.toString();
    if (!validSessionPath(handle))
        co_return outcome(ScreenCastPick::Outcome::refused, QStringLiteral("портал не дал сеанс"));
    // From here on an early return drops the last reference, and the destructor closes the session
    // on the bus.
    auto session = std::make_shared<ScreenCastSession>(m_bus, m_service, handle);
    m_sessions.insert(handle, session);
    m_bus.connect(m_service, handle, sessionInterface, QStringLiteral("Closed"), this,
                  SLOT(onSessionClosed(QDBusMessage)));
    // A pick that fails from here on closes its session as it goes.
    struct Forget {
        QPointer<ScreenCastPortal> portal;
        QString handle;
        bool keep = false;
        ~Forget()
        {
            // The guard is declared after session and so destroyed before it: the Closed signal is
            // disconnected first, then the destructor sends Close.
            if (portal && !keep)
                portal->forgetSession(handle);
        }
    } forget{self, handle};

    QDBusMessage select = method(QStringLiteral("SelectSources"));
    QVariantMap sources{{QStringLiteral("types"), wanted}, {QStringLiteral("multiple"), false}};
    if (cursorModes & embeddedCursor)
        sources.insert(QStringLiteral("cursor_mode"), embeddedCursor);
    else if (cursorModes & hiddenCursor)
        sources.insert(QStringLiteral("cursor_mode"), hiddenCursor);
    if (persists) {
        sources.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
        // The stored token lets the portal bring back the earlier choice; a missing or empty one
        // leaves the option out.
        if (const std::optional<QString> token = m_grants.load ? m_grants.load() : std::nullopt; token && !token->isEmpty())
            sources.insert(QStringLiteral("restore_token"), *token);
    }
    select << QVariant::fromValue(QDBusObjectPath(handle)) << sources;
    Answer selected = co_await self->call(select, stepTimeout, true, generation);
    if (auto failed = failure(selected))
        co_return *failed;

    QDBusMessage start = method(QStringLiteral("Start"));
    start << QVariant::fromValue(QDBusObjectPath(handle)) << QString() << QVariantMap();
    // This step waits for the user in the dialog, so it has a timeout of its own.
    Answer started = co_await self->call(start, pickTimeout, true, generation);
    // A restore token serves once: the answer brings the next one, or none.
    if (self && persists && started.kind == Answer::Kind::response) {
        // Done before the failure check, so a cancel or refusal that carries no token also clears
        // the kept one.
        const QString next = started.results.value(QStringLiteral("restore_token")).toString();
        self->m_grants.keep(next.isEmpty() ? std::nullopt : std::optional<QString>(next));
    }
    if (auto failed = failure(started))
        co_return *failed;
    const auto stream = firstStream(started.results.value(QStringLiteral("streams")));
    if (!stream)
        co_return outcome(ScreenCastPick::Outcome::refused, QStringLiteral("портал не дал поток"));
    session->m_node = stream->node;
    session->m_width = stream->width;
    session->m_height = stream->height;
    // Only the exact window type gives a window; any other value is shown as a display.
    session->m_kind =
        stream->sourceType == windowSource ? ScreenShareTarget::Kind::window : ScreenShareTarget::Kind::display;

    QDBusMessage open = method(QStringLiteral("OpenPipeWireRemote"));
    open << QVariant::fromValue(QDBusObjectPath(handle)) << QVariantMap();
    // This method answers with the descriptor in its reply and opens no request, so no token is
    // added.
    Answer opened = co_await self->call(open, stepTimeout, false, generation);
    if (auto failed = failure(opened))
        co_return *failed;
    const auto remote = opened.reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (!remote.isValid())
        co_return outcome(ScreenCastPick::Outcome::refused, QStringLiteral("портал не открыл PipeWire"));
    // The reply closes its own descriptor when it is destroyed, so the session needs a copy that
    // outlives it.
    session->m_remote = ::fcntl(remote.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (session->m_remote < 0)
        co_return outcome(ScreenCastPick::Outcome::refused, QStringLiteral("портал не открыл PipeWire"));
    // Closed may have arrived during any of the waits since the session was made, and such a
    // session must not be granted.
    if (session->closed())
        co_return outcome(ScreenCastPick::Outcome::refused, QStringLiteral("сеанс закрыт"));
    // Keeps the m_sessions entry and the Closed subscription, so the granted session can still be
    // marked closed later.
    forget.keep = true;
    ScreenCastPick granted;
    granted.outcome = ScreenCastPick::Outcome::granted;
    granted.session = std::move(session);
    co_return granted;
}

} // namespace qelt
