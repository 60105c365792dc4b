#pragma once

#include <climits>
#include <string>
#include <vector>

class CommandTarget;

// Who answers a command: nobody (it asks for an action or tells a fact), one commander of the
// tree (a question: the sender reads the fields that one answerer writes), or every commander of
// a kind, each adding its own part (a gathering: a sum over the writers, the one chain of the
// asked level, each encoder's adjustment in turn). The catalogue row says which by its base
// (`Question<...>`, `Gathering<...>`); the tree refuses a second answerer to a question when it
// is built (CommandTarget::addChild).
enum class Answerers { None, One, Several };

// A request one part of the program makes of another. Executed synchronously through
// CommandTarget::execCommand, posted to the GUI thread, or attached to a commander timer.
class Command {
public:
    Command() = default;
    virtual ~Command();

    static constexpr Answerers kAnswerers = Answerers::None;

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

// A command (or GUI command) that one commander of the tree answers.
template <class Base>
class Question : public Base {
public:
    static constexpr Answerers kAnswerers = Answerers::One;
};

// A question that every commander of a kind answers in part.
template <class Base>
class Gathering : public Base {
public:
    static constexpr Answerers kAnswerers = Answerers::Several;
};
