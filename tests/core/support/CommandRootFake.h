#pragma once
// The root of a test's commander tree, in place of the studio's root commander: it keeps the id
// of every command executed on it, runs the test's answer for the command's type, hands the
// command on to its children (and explicit recipients) as the real root does, and deletes the
// packets sent to it. A root made with Routing::None keeps what reaches it to itself: a stage
// under test then never gets its own commands back. Stages may execute on it from their
// threads: the id record is guarded; an answer that keeps something guards it itself.
// PostedCommands stands in for the GUI thread's poster.
#include "core/Command.h"
#include "core/CommandTarget.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CommandRootFake : public CommandTarget {
public:
    enum class Routing { ToChildren, None };

    explicit CommandRootFake(std::string name = "GlobalCommander", Routing routing = Routing::ToChildren);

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
    Routing m_routing;
    // On the heap, as PostedCommands' lock: the thread sanitizer never sees a std::mutex destroyed,
    // so a lock in a root on one test's stack and another lock a later test keeps at the same
    // address would look like one lock to it.
    std::unique_ptr<std::mutex> m_idsMutex = std::make_unique<std::mutex>();
    std::map<int, std::function<void(Command&)>> m_answers;
};

// While it lives, the commands posted to the GUI thread are kept here (owned), in order; the
// poster is removed again at the end. The handler, when set, sees each command as it comes (on
// the posting thread) before it is kept. Commands may be posted from any thread.
class PostedCommands {
public:
    PostedCommands();
    ~PostedCommands();
    PostedCommands(const PostedCommands&) = delete;
    PostedCommands& operator=(const PostedCommands&) = delete;

    int count(int id) const;
    // The posted commands of type C, in order.
    template <class C>
    std::vector<C*> of() const
    {
        std::lock_guard<std::mutex> lock(*m_mutex);
        std::vector<C*> out;
        for (const auto& command : commands)
            if (command->id() == C::kId)
                out.push_back(static_cast<C*>(command.get()));
        return out;
    }

    // The commands posted since the last call, in order; they stay kept here. A test thread
    // that stands in for the GUI thread runs them.
    std::vector<Command*> takeNew();

    std::function<void(Command&)> handler;
    std::vector<std::unique_ptr<Command>> commands; // read it once the posters are done

private:
    std::unique_ptr<std::mutex> m_mutex = std::make_unique<std::mutex>(); // guards commands
    std::size_t m_taken = 0;
};
