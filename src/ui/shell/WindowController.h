#pragma once
// A window controller of the UI hub: a node of the commander tree that owns some of the
// studio's windows. It lets the hub reach them by the window they are, so the hub can show,
// hide, report and repaint them without knowing the controller's own classes.
#include "core/BroadcastCodes.h"
#include "core/CommandTarget.h"
#include "core/HubWindow.h"

#include <QPointer>
#include <QString>
class QWidget;

#include <string>
#include <vector>

// Logs what the user is shown on one line, its line breaks ("||" and new lines) made spaces:
// "<owner>: the user is shown <what> "<title>": "<text>"". The boxes hold the studio's own
// texts, errors and file names, never a secret.
void logShownToUser(const std::string& owner, const char* what, const QString& title, const QString& text);

class WindowController : public CommandTarget {
public:
    WindowController(CommandTarget* parent, const char* name);
    // Takes no packets: no pin of a controller is connected.
    void ReceivePacket(Packet* packet, int inPin) override;

    // The controller's windows of one kind (the capture-area frame has several); windows that
    // were deleted drop out. Empty while the controller has none.
    std::vector<QWidget*> windows(HubWindow window) const;
    QWidget* firstWindow(HubWindow window) const;
    // Whether the window counts as visible; by default whether one of them is.
    virtual bool isWindowVisible(HubWindow window) const;
    // Whether a window the hub is asked to show stays off the screen for now; the controller
    // puts it on the screen itself once it is of use. None does by default.
    virtual bool keepsHidden(HubWindow window) const;

    // Steps of the controller around the hub's showing and hiding (filling a window's fields,
    // choosing its first tab, its tray-menu entries); none by default.
    virtual void beforeShow(HubWindow window);
    virtual void afterShow(HubWindow window, BroadcastState broadcastState);
    virtual void afterHide(HubWindow window, BroadcastState broadcastState);

    // A controller names its windows once it has made them; the hub never deletes them.
    void attachWindow(HubWindow window, QWidget* widget);
    void detachWindow(QWidget* widget);

private:
    struct Entry {
        HubWindow window;
        QPointer<QWidget> widget;
    };
    std::vector<Entry> m_windows;
};
