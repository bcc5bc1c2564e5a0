#pragma once
// The base of every flow: the program's desktop, a demo server of the flow's own, the
// people it starts, and the steps a person takes, each waiting for what it expects with a
// deadline. A step that fails says what it waited for and what the window showed, and
// leaves a screen capture and the programs' logs in the test's output folder.

#include "Samples.h"
#include "Session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qelt::e2e {

using namespace std::chrono_literals;

struct DemoLogin {
    std::string login;
    std::string password;
    std::string name; // as the others see it
};
const DemoLogin& demoLogin(const std::string& login);

class Flow : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Desktop& desktop();
    DemoServer& server();
    // The person, with a session of their own, made at the first call.
    Person& person(const std::string& login);

    // Names what the person does now; a failure says which step it was.
    void step(const std::string& what);
    // The first showing element of the person's windows that matches, once there is one.
    Element waitFor(Person& who, const Query& query, std::chrono::milliseconds timeout = 20s);
    Element waitFor(Person& who, const Element& within, const Query& query, std::chrono::milliseconds timeout = 20s);
    // Until no showing element matches.
    void waitGone(Person& who, const Query& query, std::chrono::milliseconds timeout = 20s);
    // Until the condition holds; what says what was awaited.
    void waitUntil(Person& who, const std::function<bool()>& condition, const std::string& what,
                   std::chrono::milliseconds timeout = 20s);
    // The same, what said as things stand when the wait fails.
    void waitUntil(Person& who, const std::function<bool()>& condition, const std::function<std::string()>& what,
                   std::chrono::milliseconds timeout = 20s);
    Element find(Person& who, const Query& query);
    Element click(Person& who, const Query& query, std::chrono::milliseconds timeout = 20s);
    void click(Person& who, const Element& element);
    // Brings the element into its scrolled view with the wheel, as a hand would: until it
    // shows (8 points of it will do), or, `entire`, all of it, as far as its view scrolls.
    void reveal(Person& who, const Element& element, bool entire = false);
    void key(Person& who, const std::string& sequence);
    void type(Person& who, const std::string& text);
    // Clicks the field and types over what it holds.
    void typeInto(Person& who, const Query& field, const std::string& text);
    // Starts the program and signs in with the login and password at its sign-in page.
    void startAndSignIn(Person& who);
    void signIn(Person& who);
    void signIn(Person& who, const DemoLogin& account);
    // What of the element its scrolled parents let show: the meet of the boxes above it.
    static Rect visibleBox(const Element& element);
    // Resizes the person's window as a drag of its edge would, until its box has that size.
    void resize(Person& who, const Element& window, int width, int height);
    // Fails the flow with the message, the window's tree and a capture of the screen.
    [[noreturn]] void fail(Person* who, const std::string& message);
    // The person's program has ended within the time; answers its exit status.
    int waitForExit(Person& who, std::chrono::milliseconds timeout = 20s);
    std::string outputFolder() const;
    std::string workFolder() const { return m_work; }

private:
    // Brings the person's window at the point to the front when another person acted last.
    void front(Person& who, int x = -1, int y = -1);
    // Brings the window that holds the element to the front, if it is not there yet.
    void front(Person& who, const Element& element, int x, int y);

    std::string m_work;
    std::string m_step;
    int m_frontPID = -1;
    int m_shots = 0;
    std::unique_ptr<DemoServer> m_server;
    std::map<std::string, std::unique_ptr<Person>> m_people;
};

} // namespace qelt::e2e
