// The listener list: order, duplicates, and listeners that change the list while notified.
#include "parameters/notifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace md {
namespace {

// Logs its name and runs an optional action while it is notified.
struct Named : Notifiable {
    Named(std::string n, std::vector<std::string>& log) : name(std::move(n)), log(log) {}
    void OnNotify(Notifier& /*sender*/, int code, int argument) override {
        log.push_back(name + ":" + std::to_string(code) + "/" + std::to_string(argument));
        // The action runs after the entry is logged, so a listener's own line always precedes
        // anything its action causes.
        if (action) action();
    }
    std::string name;
    std::vector<std::string>& log;
    std::function<void()> action;
};

struct Listeners : testing::Test {
    // Each test gets a fresh Notifier and listeners; all three write into the one log.
    Notifier n;
    std::vector<std::string> log;
    Named a{"a", log}, b{"b", log}, c{"c", log};
};

TEST_F(Listeners, AreToldInRegistrationOrderAndADuplicateTwiceUntilRemovedOnce) {
    n.AddListener(&b);
    n.AddListener(&a);
    n.AddListener(&b);
    // A listener added twice is told twice, each time at its place in registration order.
    n.Notify(31, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"b:31/1", "a:31/1", "b:31/1"}));

    log.clear();
    n.RemoveListener(&b);  // the first entry only
    // Notify with only a code sends argument 0.
    n.Notify(14);
    // The remaining b is the later registration, so it now comes after a.
    EXPECT_EQ(log, (std::vector<std::string>{"a:14/0", "b:14/0"}));
}

TEST_F(Listeners, OneRemovingItselfWhileNotifiedLeavesTheNextOnesTold) {
    for (Named* l : {&a, &b, &c}) n.AddListener(l);
    a.action = [&] { n.RemoveListener(&a); };
    // a removing itself during its own call doesn't make the pass skip b.
    n.Notify(8);
    EXPECT_EQ(log, (std::vector<std::string>{"a:8/0", "b:8/0", "c:8/0"}));

    log.clear();
    n.Notify(8);
    EXPECT_EQ(log, (std::vector<std::string>{"b:8/0", "c:8/0"}));
}

TEST_F(Listeners, OneRemovedByAnEarlierListenerIsNotToldAndOneAddedIs) {
    for (Named* l : {&a, &b}) n.AddListener(l);
    a.action = [&] {
        // b is removed before its turn and isn't told; c, added during the same pass, is.
        n.RemoveListener(&b);
        n.AddListener(&c);
    };
    n.Notify(31);
    EXPECT_EQ(log, (std::vector<std::string>{"a:31/0", "c:31/0"}));
    EXPECT_EQ(n.ListenerCount(), 2u);
}

TEST_F(Listeners, ANotificationSentFromInsideANotificationReachesEveryone) {
    for (Named* l : {&a, &b}) n.AddListener(l);
    // a clears its action and leaves the list before the nested Notify(32), so the inner pass
    // reaches b alone, and the outer pass then resumes with b for 31.
    a.action = [&] {
        a.action = nullptr;
        n.RemoveListener(&a);
        n.Notify(32);
    };
    n.Notify(31);
    EXPECT_EQ(log, (std::vector<std::string>{"a:31/0", "b:32/0", "b:31/0"}));
    EXPECT_EQ(n.ListenerCount(), 1u);
}

}  // namespace
}  // namespace md
