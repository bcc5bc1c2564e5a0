/*
 * Reads the accessibility trees of running programs through libatspi and hands them out as
 * reference-counted handles that can be searched and printed. connectAccessibility has to come
 * first: it picks the bus and registers two listeners whose handlers only queue what they are
 * told. pumpEvents later turns that queue into a short list of recently focused or opened windows,
 * and windowsOf puts those ahead of the application's other children. Searches and dumps then go
 * down from such roots through showing elements. The queue and the window list are process-wide
 * and have no lock, so these calls belong on one thread.
 */
#include "Accessible.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace qelt::e2e {

namespace {

// Copies a string that libatspi allocated and frees it. Null turns into an empty string, so a
// failed question reads as empty text.
std::string take(gchar* text)
{
    std::string value = text ? text : "";
    g_free(text);
    return value;
}

// Clears the error and nulls the caller's pointer, because GLib wants a null GError before the
// next call can use the same variable. The message is discarded: callers see a failure only as an
// empty or default value.
void drop(GError*& error)
{
    if (error)
        g_error_free(error);
    error = nullptr;
}

// Answers false for an empty handle or a missing state set, so false can also mean that the
// element could not be asked. The set comes with a reference that must be given back.
bool hasState(AtspiAccessible* object, AtspiStateType state)
{
    if (!object)
        return false;
    AtspiStateSet* set = atspi_accessible_get_state_set(object);
    if (!set)
        return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

} // namespace

// Takes over the caller's reference without adding one, so only a pointer whose reference may be
// given away belongs here. A borrowed pointer needs g_object_ref first, as the event handlers do.
Element::Element(AtspiAccessible* adopted) : m_object(adopted) {}

Element::Element(const Element& other) : m_object(other.m_object)
{
    if (m_object)
        g_object_ref(m_object);
}

// Each handle owns exactly one reference, so one is added on the new object and one released on
// the old. If both handles already name the same object, its count ends unchanged.
Element& Element::operator=(const Element& other)
{
    if (this != &other) {
        if (other.m_object)
            g_object_ref(other.m_object);
        if (m_object)
            g_object_unref(m_object);
        m_object = other.m_object;
    }
    return *this;
}

Element::~Element()
{
    if (m_object)
        g_object_unref(m_object);
}

std::string Element::name() const
{
    if (!m_object)
        return {};
    GError* error = nullptr;
    std::string value = take(atspi_accessible_get_name(m_object, &error));
    drop(error);
    return value;
}

std::string Element::description() const
{
    if (!m_object)
        return {};
    GError* error = nullptr;
    std::string value = take(atspi_accessible_get_description(m_object, &error));
    drop(error);
    return value;
}

std::string Element::role() const
{
    if (!m_object)
        return {};
    GError* error = nullptr;
    std::string value = take(atspi_accessible_get_role_name(m_object, &error));
    drop(error);
    return value;
}

// Prefers the content of the Text interface and falls back to the name when that interface is
// absent, fails or is empty. A result equal to the name is therefore normal, and summary() uses
// that to avoid printing it twice.
std::string Element::text() const
{
    if (!m_object)
        return {};
    if (AtspiText* text = atspi_accessible_get_text_iface(m_object)) {
        GError* error = nullptr;
        const gint count = atspi_text_get_character_count(text, &error);
        drop(error);
        // The count and the offsets are in characters, not bytes. A failed count is not above
        // zero, so no text is then requested.
        std::string value = count > 0 ? take(atspi_text_get_text(text, 0, count, &error)) : std::string();
        drop(error);
        g_object_unref(text);
        if (!value.empty())
            return value;
    }
    return name();
}

// Screen coordinates; an element without a component interface, or one that fails to answer, gives
// the default rectangle.
Rect Element::extents() const
{
    Rect rect;
    if (!m_object)
        return rect;
    if (AtspiComponent* component = atspi_accessible_get_component_iface(m_object)) {
        GError* error = nullptr;
        if (AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error)) {
            rect = {r->x, r->y, r->width, r->height};
            g_free(r);
        }
        drop(error);
        g_object_unref(component);
    }
    return rect;
}

int Element::processID() const
{
    if (!m_object)
        return -1;
    GError* error = nullptr;
    const int pid = static_cast<int>(atspi_accessible_get_process_id(m_object, &error));
    drop(error);
    return pid;
}

// Compares identity, not content, and two empty handles do not count as the same element.
bool Element::sameAs(const Element& other) const
{
    // libatspi keeps one object per element of a program.
    return m_object && m_object == other.m_object;
}

// Both calls are needed: the mask stops libatspi from keeping further answers, and the clearing
// drops those already kept. It can be const because the handle itself does not change.
void Element::forgetKept() const
{
    if (m_object) {
        atspi_accessible_set_cache_mask(m_object, ATSPI_CACHE_NONE);
        atspi_accessible_clear_cache(m_object);
    }
}

bool Element::showing() const { return hasState(m_object, ATSPI_STATE_SHOWING); }
bool Element::visible() const { return hasState(m_object, ATSPI_STATE_VISIBLE); }
bool Element::enabled() const { return hasState(m_object, ATSPI_STATE_ENABLED); }
bool Element::focused() const { return hasState(m_object, ATSPI_STATE_FOCUSED); }
bool Element::checked() const { return hasState(m_object, ATSPI_STATE_CHECKED); }
bool Element::selected() const { return hasState(m_object, ATSPI_STATE_SELECTED); }
bool Element::focusable() const { return hasState(m_object, ATSPI_STATE_FOCUSABLE); }

// A child that vanishes between the count and its fetch comes back null and is skipped, so
// positions in the result may differ from the program's own child indexes. Each fetched child
// brings a reference, which its Element adopts.
std::vector<Element> Element::children() const
{
    std::vector<Element> list;
    if (!m_object)
        return list;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(m_object, &error);
    drop(error);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(m_object, i, &error);
        drop(error);
        if (child)
            list.emplace_back(child);
    }
    return list;
}

// Gives an empty element at the top of the tree or on failure, which is what ends the climb in
// topLevelOf.
Element Element::parent() const
{
    if (!m_object)
        return {};
    GError* error = nullptr;
    AtspiAccessible* up = atspi_accessible_get_parent(m_object, &error);
    drop(error);
    return Element(up);
}

// A name that cannot be read stays in the list as an empty string, so each position still equals
// the action's index.
std::vector<std::string> Element::actions() const
{
    std::vector<std::string> names;
    if (!m_object)
        return names;
    if (AtspiAction* action = atspi_accessible_get_action_iface(m_object)) {
        GError* error = nullptr;
        const gint count = atspi_action_get_n_actions(action, &error);
        drop(error);
        for (gint i = 0; i < count; ++i) {
            names.push_back(take(atspi_action_get_action_name(action, i, &error)));
            drop(error);
        }
        g_object_unref(action);
    }
    return names;
}

// Builds one line for a dump, such as: push button «Закрыть» [10,20 80x24] focused. The text is
// added only where it differs from the name and is cut after 120 bytes; being enabled goes unsaid,
// and only its absence is printed.
std::string Element::summary() const
{
    std::ostringstream line;
    line << role() << " «" << name() << "»";
    const std::string content = text();
    if (content != name())
        line << " \"" << (content.size() > 120 ? content.substr(0, 120) + "…" : content) << "\"";
    const std::string about = description();
    if (!about.empty())
        line << " (" << about << ")";
    const Rect r = extents();
    line << " [" << r.x << "," << r.y << " " << r.width << "x" << r.height << "]";
    if (!enabled())
        line << " disabled";
    if (focused())
        line << " focused";
    if (checked())
        line << " checked";
    if (selected())
        line << " selected";
    return line.str();
}

// Words the query for messages: an exact one reads like list «Чаты», a partial one like list item
// showing "Сергей".
std::string Query::describe() const
{
    std::string text = role.empty() ? std::string("an element") : role;
    if (!name.empty())
        text += part ? " showing \"" + name + "\"" : " «" + name + "»";
    return text;
}

// An empty role or name places no demand, so a query with both empty matches any element. The role
// is compared whole even when part is set. A partial name may sit in the name, text or
// description: " / " finds a label reading "0:01 / 0:05", which an exact query would refuse.
bool Query::matches(const Element& element) const
{
    if (!role.empty() && element.role() != role)
        return false;
    if (name.empty())
        return true;
    if (!part)
        return element.name() == name;
    return element.name().find(name) != std::string::npos || element.text().find(name) != std::string::npos
        || element.description().find(name) != std::string::npos;
}

// Goes level by level, so matches nearer the root come first. The root is tested even if it is not
// showing, but a child that is not showing is left out together with everything below it.
std::vector<Element> findAll(const Element& root, const Query& query, std::size_t limit)
{
    std::vector<Element> found;
    std::deque<Element> queue{root};
    // Painted lists can publish thousands of rows; the walk is bounded so a wait stays responsive.
    std::size_t visited = 0;
    // The bound counts elements examined, not matches, so anything beyond the first 20000 is
    // reported as not found.
    while (!queue.empty() && found.size() < limit && visited < 20000) {
        Element element = queue.front();
        queue.pop_front();
        ++visited;
        if (query.matches(element))
            found.push_back(element);
        for (Element& child : element.children()) {
            if (child.showing())
                queue.push_back(std::move(child));
        }
    }
    return found;
}

// A limit of one ends the walk at the first match, and no match gives an empty element.
Element findFirst(const Element& root, const Query& query)
{
    std::vector<Element> found = findAll(root, query, 1);
    return found.empty() ? Element() : found.front();
}

namespace {

// Prints a parent before its children, two spaces deeper per level. The line count is passed by
// reference through the whole recursion, so the limit covers the entire dump and not each branch.
void dumpInto(const Element& element, int depth, std::size_t maxLines, std::ostringstream& out, std::size_t& lines)
{
    if (lines >= maxLines)
        return;
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << element.summary() << "\n";
    ++lines;
    for (const Element& child : element.children()) {
        if (child.showing())
            dumpInto(child, depth + 1, maxLines, out, lines);
    }
}

} // namespace

std::string dumpTree(const Element& root, std::size_t maxLines)
{
    std::ostringstream out;
    std::size_t lines = 0;
    dumpInto(root, 0, maxLines, out, lines);
    if (lines >= maxLines)
        out << "(the rest left out)\n";
    return out.str();
}

namespace {

// The top-level elements of windows that had the focus lately, newest last.
std::vector<Element>& focusedWindows()
{
    static std::vector<Element> windows;
    return windows;
}

// Climbs until the parent is the application or there is none, and returns the last element below
// it. From a button in a panel in a frame it returns the frame; an element without a parent
// returns itself.
Element topLevelOf(const Element& element)
{
    Element top = element;
    for (Element up = element.parent(); up && up.role() != "application"; up = up.parent())
        top = up;
    return top;
}

// Keeps each window at most once, with the latest at the end, and drops those no longer showing on
// the way. The iterator moves on only when nothing was erased, since erase already returns the
// next one. A seventeenth window pushes out the oldest.
void remember(const Element& top)
{

    std::vector<Element>& windows = focusedWindows();
    for (auto it = windows.begin(); it != windows.end();) {
        // A closed one no longer shows; the same one moves to the end.
        if (it->sameAs(top) || !it->showing())
            it = windows.erase(it);
        else
            ++it;
    }
    windows.push_back(top);
    if (windows.size() > 16)
        windows.erase(windows.begin());
}

// What the events named, kept as they came: a handler must not call the bus itself, since
// libatspi takes further events during a call and would run handlers inside handlers.
struct Arrival {
    Element source;
    // True for a focus event, whose source can lie anywhere inside a window; false for a showing
    // event, whose source counts only if it is a top-level window itself.
    bool focus = false;
};

std::vector<Arrival>& arrivals()
{
    static std::vector<Arrival> list;
    return list;
}

// A state change carries the new value in detail1, so zero means that the focus was lost and is
// ignored. The added reference is for the Element, which releases one when it is destroyed.
void onFocus(AtspiEvent* event, void*)
{
    if (!event->source || event->detail1 == 0)
        return;
    g_object_ref(event->source);
    arrivals().push_back({Element(event->source), true});
}

// A popup that opens without taking the focus (a panel opened by a click) shows itself.
void onShowing(AtspiEvent* event, void*)
{
    if (!event->source || event->detail1 == 0)
        return;
    g_object_ref(event->source);
    arrivals().push_back({Element(event->source), false});
}

void takeArrivals()
{
    // Swapped out first: the calls below may bring more.
    const std::vector<Arrival> taken = std::exchange(arrivals(), {});
    for (const Arrival& arrival : taken) {
        if (arrival.focus) {
            remember(topLevelOf(arrival.source));
            continue;
        }
        const std::string role = arrival.source.role();
        // Showing events come from ordinary elements too, so only window-like roles directly under
        // the application are kept. A dialog nested in a frame is passed over. The role is tested
        // first, which spares most sources the question about their parent.
        if ((role == "frame" || role == "window" || role == "popup menu" || role == "dialog" || role == "menu")
            && arrival.source.parent().role() == "application")
            remember(arrival.source);
    }
}

} // namespace

// FALSE keeps the iteration from blocking, so this drains what is pending and returns. The queue
// is handled only after the loop, outside any handler, where calling the bus is allowed.
void pumpEvents()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    takeArrivals();
}

// The order matters to callers that search the windows in turn. With main and then popup
// remembered, and main and tools as the application's children, the result is popup, main, tools:
// the newest first, then the rest, without repeats.
std::vector<Element> windowsOf(const Element& application)
{
    pumpEvents();
    std::vector<Element> windows;
    const int pid = application.processID();
    const auto listed = [&](const Element& window) {
        return std::any_of(windows.begin(), windows.end(), [&](const Element& w) { return w.sameAs(window); });
    };
    // What opened or took the focus last first: it is over the rest. A copy: each question
    // to the bus below may take a focus event that changes the list.
    const std::vector<Element> recent = focusedWindows();
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
        // The remembered windows belong to all programs on the bus, so the process id picks out
        // this one's. A window may also have closed since it was noted, hence the second test.
        if (it->processID() == pid && it->showing() && !listed(*it))
            windows.push_back(*it);
    }
    for (const Element& window : application.children()) {
        if (!listed(window))
            windows.push_back(window);
    }
    return windows;
}

// One line count runs across all the roots, so a large first window can use up the limit and leave
// the later ones unprinted.
std::string dumpTrees(const std::vector<Element>& roots, std::size_t maxLines)
{
    std::ostringstream out;
    std::size_t lines = 0;
    for (const Element& root : roots)
        dumpInto(root, 0, maxLines, out, lines);
    if (lines >= maxLines)
        out << "(the rest left out)\n";
    return out.str();
}

// Must run before anything else asks the bus. A second call with the same address does nothing, so
// each test may call it.
void connectAccessibility(const std::string& busAddress)
{
    static std::string connected;
    if (!connected.empty()) {
        // libatspi keeps one bus for the process and cannot switch it.
        if (connected != busAddress)
            throw std::runtime_error("one accessibility bus per test program: already on " + connected);
        return;
    }
    // libatspi takes the bus address from the environment, so it has to be set before atspi_init.
    setenv("AT_SPI_BUS_ADDRESS", busAddress.c_str(), 1);
    if (atspi_init() != 0)
        throw std::runtime_error("libatspi could not start");
    // Recorded only after a successful start, so a failed one does not pass for a connection on
    // the next call.
    connected = busAddress;
    AtspiEventListener* listener = atspi_event_listener_new(&onFocus, nullptr, nullptr);
    GError* error = nullptr;
    atspi_event_listener_register(listener, "object:state-changed:focused", &error);
    drop(error);
    AtspiEventListener* shows = atspi_event_listener_new(&onShowing, nullptr, nullptr);
    atspi_event_listener_register(shows, "object:state-changed:showing", &error);
    drop(error);
}

// Lists the programs now on the bus. The loop turns off keeping for each program as well, because
// the mask set on the desktop does not cover them and their window lists would otherwise go stale.
std::vector<Element> applications()
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    // Read afresh: with events taken, libatspi would answer from what it kept of a program's
    // tree, which misses the windows opened since.
    atspi_accessible_set_cache_mask(desktop, ATSPI_CACHE_NONE);
    std::vector<Element> apps = Element(desktop).children();
    for (const Element& app : apps)
        app.forgetKept();
    return apps;
}

} // namespace qelt::e2e
