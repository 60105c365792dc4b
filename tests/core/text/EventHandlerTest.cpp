// Event handler objects bound to controller members.
#include "core/EventHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class Controller {
public:
    void onStart() { calls.push_back("start"); }
    bool onStop()
    {
        calls.push_back("stop");
        return true;
    }
    std::vector<std::string> calls;
};

// A widget that keeps a pointer to its handler and never owns it.
class Button {
public:
    void setClickedHandler(HandledEvent* handler) { m_handler = handler; }
    void click()
    {
        if (m_handler)
            m_handler->invoke();
    }

private:
    HandledEvent* m_handler = nullptr;
};

TEST(EventHandlerTest, EachButtonRunsItsOwnMember)
{
    Controller controller;
    EventHandler<Controller> start(&controller, &Controller::onStart);
    EventHandler<Controller> stop(&controller, &Controller::onStop);
    Button a, b;
    a.setClickedHandler(&start);
    b.setClickedHandler(&stop);
    b.click();
    a.click();
    a.click();
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"stop", "start", "start"}));
}

// A click on a widget without a handler reaches no controller, even while the controller's
// handler is bound to a neighbour; taking the handler away again silences the widget.
TEST(EventHandlerTest, WidgetWithoutHandlerIgnoresItsEvent)
{
    Controller controller;
    EventHandler<Controller> start(&controller, &Controller::onStart);
    Button bound, unbound;
    bound.setClickedHandler(&start);
    unbound.click();
    EXPECT_TRUE(controller.calls.empty());
    bound.click();
    bound.setClickedHandler(nullptr);
    bound.click();
    EXPECT_EQ(controller.calls, std::vector<std::string>{"start"});
}

TEST(EventHandlerTest, NullBindingsDoNothing)
{
    Controller controller;
    EventHandler<Controller> noTarget(nullptr, &Controller::onStart);
    EventHandler<Controller> noMember(&controller, static_cast<void (Controller::*)()>(nullptr));
    noTarget.invoke();
    noMember.invoke();
    EXPECT_TRUE(controller.calls.empty());
    std::unique_ptr<HandledEvent> owned = std::make_unique<EventHandler<Controller>>(&controller, &Controller::onStop);
    owned->invoke();
    EXPECT_EQ(controller.calls.size(), 1u);
}

} // namespace
