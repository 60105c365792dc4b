#pragma once

#include <climits>
#include <string>
#include <vector>

class CommandTarget;

// A request one part of the program makes of another. Executed synchronously through
// CommandTarget::execCommand, posted to the GUI thread, or attached to a commander timer.
class Command {
public:
    Command() = default;
    virtual ~Command();

    virtual int id() const = 0;
    virtual const char* name() const;

    // The sender name alone, or "sender[receiver]" once a second commander passed it on.
    const char* routeName();

    // Records who passed the command on: the first stamp sets the sender (and the posted
    // flag), every later one only the receiver.
    void stamp(const std::string& commander, bool posting);

    const std::string& senderName() const { return m_sender; }
    const std::string& receiverName() const { return m_receiver; }
    int posted() const { return m_posted; }

    int hopLimit() const { return m_hopLimit; }
    void setHopLimit(int limit) { m_hopLimit = limit; }
    bool isRouted() const { return m_routed; }
    void setRouted(bool routed) { m_routed = routed; }

    void addRecipient(CommandTarget* recipient) { m_recipients.push_back(recipient); }
    const std::vector<CommandTarget*>& recipients() const { return m_recipients; }

    bool isGuiOnly() const { return m_guiOnly; }

    // True once a commander's handler answered the command (CommandTarget::execCommand): a
    // question nobody answered keeps the defaults it was made with and says so here.
    bool answered() const { return m_answered; }
    void setAnswered() { m_answered = true; }

protected:
    bool m_guiOnly = false;

private:
    std::string m_sender;
    std::string m_receiver;
    std::string m_route;
    int m_posted = 0;
    bool m_routed = false;
    bool m_answered = false;
    std::vector<CommandTarget*> m_recipients; // not owned
    int m_hopLimit = INT_MAX;
};

// A command that belongs on the GUI thread.
class GuiCommand : public Command {
public:
    GuiCommand() { m_guiOnly = true; }
};
