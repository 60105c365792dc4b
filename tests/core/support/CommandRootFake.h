#pragma once
// The root of a test's commander tree, in place of the studio's root commander: it keeps the id
// of every command executed on it, runs the test's answer for the command's type, hands the
// command on to its children (and explicit recipients) as the real root does, and deletes the
// packets sent to it. PostedCommands stands in for the GUI thread's poster.
#include "core/Command.h"
#include "core/CommandTarget.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CommandRootFake : public CommandTarget {
public:
    explicit CommandRootFake(std::string name = "GlobalCommander");

    // The answer runs on each command of type C executed here, before the children see it; a
    // later answer for the same type replaces the earlier one.
    template <class C>
    void answer(std::function<void(C&)> handler)
    {
        m_answers[C::kId] = [handler = std::move(handler)](Command& command) { handler(static_cast<C&>(command)); };
    }

    void execCommand(Command* command) override;
    void ReceivePacket(Packet* packet, int inPin) override;

    // Commands executed here with this id.
    int count(int id) const;

    std::vector<int> ids; // every command executed here, in order

private:
    std::map<int, std::function<void(Command&)>> m_answers;
};

// While it lives, the commands posted to the GUI thread are kept here (owned), in order; the
// poster is removed again at the end.
class PostedCommands {
public:
    PostedCommands();
    ~PostedCommands();
    PostedCommands(const PostedCommands&) = delete;
    PostedCommands& operator=(const PostedCommands&) = delete;

    int count(int id) const;
    // The posted commands of type C, in order.
    template <class C>
    std::vector<const C*> of() const
    {
        std::vector<const C*> out;
        for (const auto& command : commands)
            if (command->id() == C::kId)
                out.push_back(static_cast<const C*>(command.get()));
        return out;
    }

    std::vector<std::unique_ptr<Command>> commands;
};
