#pragma once

// A callback that a widget runs when its event happens (a click, a changed state, an edited
// text). The widget keeps only a pointer; the controller that made the handler owns it.
class HandledEvent {
public:
    virtual ~HandledEvent() = default;
    virtual void invoke() = 0;
};
