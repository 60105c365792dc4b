#include "core/CommandTarget.h"

#include "core/Assert.h"
#include "core/Command.h"
#include "core/CommandCatalogue.h"
#include "core/CommandPacket.h"
#include "core/DebugLog.h"
#include "core/Log.h"
#include "core/PacketQueue.h"
#include "os/Clock.h"
#include "os/Semaphore.h"

#include <QString>

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace {

// The type name that the start/stop warnings carry: the same for every commander.
constexpr const char* kBaseTypeName = "CommandTarget";

std::atomic<CommandTarget*> g_root{nullptr};
std::atomic<int> g_guiThreadId{0};

std::mutex& posterMutex()
{
    static std::mutex mutex;
    return mutex;
}

CommandTarget::Poster& poster()
{
    static CommandTarget::Poster instance;
    return instance;
}

void startSharedClockOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Clock& clock = Clock::shared();
        clock.reset(0.0);
        clock.start();
    });
}

} // namespace

CommandTarget::CommandTarget(CommandTarget* parent, std::string name, bool threaded)
    : m_semaphore(std::make_shared<Semaphore>(0)), m_running(threaded), m_threaded(threaded),
      m_parent(parent), m_name(std::move(name)), m_clock(&Clock::shared())
{
    startSharedClockOnce();
    m_thread.setName(m_name.c_str());
}

CommandTarget::~CommandTarget()
{
    m_running = false;
    m_timers.clear();
    for (Connection* connection : m_outputs)
        delete connection;
    m_outputs.clear();
    MutexLocker lock(m_pinMutex);
    for (InputEntry& entry : m_inputs)
        delete entry.queue;
    m_inputs.clear();
}

// ---- tree ---------------------------------------------------------------------------------

void CommandTarget::addChild(CommandTarget* child)
{
    if (!child) {
        assertFailed();
        return;
    }
    refuseSecondAnswerers(child);
    MutexLocker lock(m_childrenMutex);
    m_children.push_back(child);
}

bool CommandTarget::hasChild(const CommandTarget* child)
{
    MutexLocker lock(m_childrenMutex);
    return std::find(m_children.begin(), m_children.end(), child) != m_children.end();
}

bool CommandTarget::answers(int commandId) const
{
    return m_handlers && m_handlers->find(commandId) &&
        std::find(m_refusedQuestions.begin(), m_refusedQuestions.end(), commandId) == m_refusedQuestions.end();
}

std::vector<CommandTarget*> CommandTarget::reachedCommanders()
{
    std::vector<CommandTarget*> reached;
    std::unordered_set<const CommandTarget*> seen;
    const auto visit = [&](const auto& self, CommandTarget* node) -> void {
        if (!seen.insert(node).second)
            return;
        reached.push_back(node);
        if (!node->m_passesCommandsOn)
            return;
        for (int i = 0; CommandTarget* child = node->childAt(i); ++i)
            self(self, child);
    };
    visit(visit, this);
    return reached;
}

void CommandTarget::refuseSecondAnswerers(CommandTarget* child)
{
    // The top of the tree this commander belongs to so far (a subtree is built before it is
    // added to its parent), and whether a walk from there reaches the child at all.
    CommandTarget* top = this;
    bool reached = m_passesCommandsOn;
    while (top->m_parent && top->m_parent->hasChild(top)) {
        top = top->m_parent;
        reached = reached && top->m_passesCommandsOn;
    }
    if (!reached)
        return;
    const std::vector<CommandTarget*> tree = top->reachedCommanders();
    const std::unordered_set<const CommandTarget*> inTree(tree.begin(), tree.end());
    for (CommandTarget* newcomer : child->reachedCommanders()) {
        if (!newcomer->m_handlers || inTree.count(newcomer))
            continue;
        for (const CommandHandler& handler : newcomer->m_handlers->handlers) {
            if (handler.answerers != Answerers::One || !newcomer->answers(handler.id))
                continue;
            const auto first = std::find_if(tree.begin(), tree.end(),
                                            [&](const CommandTarget* known) { return known->answers(handler.id); });
            if (first == tree.end())
                continue;
            const CommandInfo* info = findCommandInfo(handler.id);
            log(QString("CommandTarget: %1 answers %2, which %3 answers already: a question has one answerer, "
                        "the second is refused")
                    .arg(QString::fromStdString(newcomer->name()),
                         info ? QString(info->name) : QString("command %1").arg(handler.id),
                         QString::fromStdString((*first)->name())));
            newcomer->m_refusedQuestions.push_back(handler.id);
            assertFailed();
        }
    }
}

void CommandTarget::removeChild(CommandTarget* child)
{
    MutexLocker lock(m_childrenMutex);
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end())
        m_children.erase(it);
}

int CommandTarget::childCount()
{
    MutexLocker lock(m_childrenMutex);
    return static_cast<int>(m_children.size());
}

CommandTarget* CommandTarget::childAt(int index)
{
    MutexLocker lock(m_childrenMutex);
    if (index < 0 || index >= static_cast<int>(m_children.size()))
        return nullptr;
    return m_children[static_cast<std::size_t>(index)];
}

bool CommandTarget::hopsLeft(const Command* command)
{
    return command && command->hopLimit() >= 0;
}

void CommandTarget::execCommand(Command* command)
{
    if (!command) {
        assertFailed();
        return;
    }
    const int hops = command->hopLimit();
    if (hops < 0)
        return;
    const CommandHandler* handler = m_handlers ? m_handlers->find(command->id()) : nullptr;
    if (handler && !m_refusedQuestions.empty() && !answers(command->id()))
        handler = nullptr;
    if (handler) {
        const bool traced = (handler->flags & kHandlerTraced) != 0;
        if (traced)
            traceCommand(command, true);
        if (handler->call(*this, *command))
            command->setAnswered();
        if (traced)
            traceCommand(command, false);
        if (handler->flags & kHandlerEndsWalk)
            return;
    }
    if (m_passesCommandsOn)
        passOn(command);
}

void CommandTarget::passOn(Command* command)
{
    const int hops = command->hopLimit();
    if (hops < 0)
        return;
    command->setHopLimit(hops - 1);

    if (!command->recipients().empty() && !command->isRouted()) {
        command->setRouted(true);
        for (std::size_t i = 0; i < command->recipients().size(); ++i)
            if (CommandTarget* recipient = command->recipients()[i])
                recipient->execCommand(command);
        command->setHopLimit(hops);
        return;
    }

    for (std::size_t i = 0;; ++i) {
        CommandTarget* child = nullptr;
        {
            MutexLocker lock(m_childrenMutex);
            if (i >= m_children.size())
                break;
            child = m_children[i];
        }
        if (child) {
            command->stamp(m_name, false);
            child->execCommand(command);
        }
    }
    command->setHopLimit(hops);
}

void CommandTarget::traceCommand(Command* command, bool enter)
{
    const bool posted = command->posted() == 1;
    const char* format = posted
        ? (enter ? "execCommandInQtThread(%s) \"%s\" to \"%s\" enter (thread: %d %d)"
                 : "execCommandInQtThread(%s) \"%s\" to \"%s\" leave (thread: %d %d)")
        : (enter ? "execCommand(%s) \"%s\" to \"%s\" enter (thread: %d %d)"
                 : "execCommand(%s) \"%s\" to \"%s\" leave (thread: %d %d)");
    logf5(format, command->name(), command->routeName(), m_name, Thread::currentId(),
          isGuiThread() ? 1 : 0);
}

// ---- timers -------------------------------------------------------------------------------

void CommandTarget::setClock(Clock* clock)
{
    m_clock = clock ? clock : &Clock::shared();
}

int CommandTarget::addTimer(Command* command, double delayMs, double periodMs)
{
    if (!command) {
        assertFailed();
        return 0;
    }
    const double now = m_clock->getTime();
    const int id = m_nextTimerId++;
    m_timers.push_front(TimerRecord{periodMs, now + delayMs, now + delayMs,
                                    std::unique_ptr<Command>(command), id, false});
    return id;
}

bool CommandTarget::removeTimer(int id, bool deleteNow)
{
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [id](const TimerRecord& timer) { return timer.id == id && !timer.removed; });
    if (it == m_timers.end())
        return false;
    if (!deleteNow)
        it->period = 0.0;
    else if (&*it == m_firingTimer)
        it->removed = true; // its command is running; processTimers deletes it afterwards
    else
        m_timers.erase(it);
    return true;
}

void CommandTarget::processTimers()
{
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        const double now = m_clock->getTime();
        if (!it->removed && now >= it->due) {
            if (!it->command) {
                assertFailed();
            } else {
                const TimerRecord* previous = m_firingTimer;
                m_firingTimer = &*it;
                execCommand(it->command.get());
                m_firingTimer = previous;
            }
            it->due += it->period;
            if (it->period <= 0.0 || it->removed) {
                it = m_timers.erase(it);
                continue;
            }
        }
        ++it;
    }
}

bool CommandTarget::tick()
{
    processTimers();
    for (int i = 0;; ++i) {
        CommandTarget* child = nullptr;
        {
            MutexLocker lock(m_childrenMutex);
            if (i >= static_cast<int>(m_children.size()))
                break;
            child = m_children[static_cast<std::size_t>(i)];
        }
        if (child)
            child->tick();
    }
    return true;
}

// ---- start-up and shut-down ---------------------------------------------------------------

void CommandTarget::initialize()
{
    logf1("CommandTarget::initialize started, %s", m_name);
    if (m_threaded) {
        log("CommandTarget::initialize thread initizlization started");
        Semaphore started(0);
        m_thread.setStartSemaphore(&started);
        m_exitedEvent.reset();
        m_thread.setFunction([this](void*) { return threadEntry(); });
        m_thread.start(this);
        m_threadStarted = true;
        if (!m_startedEvent.waitFor(1000))
            log("CommandTarget::initialize Starting Thread time out");
        started.wait();
        m_thread.setStartSemaphore(nullptr);
        log("CommandTarget::initialize thread initizlization finished");
    }
    for (int i = 0;; ++i) {
        CommandTarget* child = childAt(i);
        if (!child) {
            if (i >= childCount())
                break;
            continue;
        }
        logf1("CommandTarget::initialize child, %s", child->name());
        child->initialize();
    }
    logf1("CommandTarget::initialize finished, %s", m_name);
    m_initializedEvent.set();
}

int CommandTarget::threadEntry()
{
    const int result = threadLoop();
    m_exitedEvent.set();
    return result;
}

bool CommandTarget::stopThreads(bool recursive, int patienceMs)
{
    askToStop(recursive);
    return awaitStopped(recursive, patienceMs);
}

void CommandTarget::askToStop(bool recursive)
{
    if (recursive) {
        for (int i = 0; i < childCount(); ++i)
            if (CommandTarget* child = childAt(i))
                child->askToStop(true);
    }
    onThreadsStopping();
    if (m_threaded && m_running.exchange(false))
        m_semaphore->release(1);
}

bool CommandTarget::awaitStopped(bool recursive, int patienceMs)
{
    bool stopped = true;
    if (recursive) {
        for (int i = 0; i < childCount(); ++i)
            if (CommandTarget* child = childAt(i))
                stopped = child->awaitStopped(true, patienceMs) && stopped;
    }
    if (!m_threaded || !m_threadStarted || m_thread.isCurrent())
        return stopped; // no worker to wait for, or the worker itself ends once it returns
    return awaitWorkerEnd(patienceMs) && stopped;
}

bool CommandTarget::awaitWorkerEnd(int patienceMs)
{
    // The worker finishes the pass it is in (a slow stage may take a while on a loaded
    // machine); every further second of waiting is logged.
    constexpr int kSliceMs = 1000;
    int waited = 0;
    while (waited + kSliceMs < patienceMs) {
        if (m_thread.awaitEnd(kSliceMs))
            return true;
        waited += kSliceMs;
        logf2("CommandTarget(%s): the worker is still running %d s after the stop", m_name, waited / 1000);
    }
    if (m_thread.join(static_cast<unsigned>(std::max(patienceMs - waited, 0))))
        return true;
    logf2("CommandTarget(%s): the worker did not stop within %d ms and is left running", m_name, patienceMs);
    return false;
}

void CommandTarget::workerLoopStarted()
{
    m_startedEvent.set();
    m_initializedEvent.waitFor(1000);
}

bool CommandTarget::awaitNextPass()
{
    if (!m_running)
        return false;
    m_semaphore->wait();
    return m_running;
}

int CommandTarget::threadLoop()
{
    workerLoopStarted();
    while (awaitNextPass()) {
        MutexLocker lock(m_pinMutex);
        for (std::size_t i = 0; i < m_inputs.size(); ++i) {
            const int pin = m_inputs[i].pin;
            if (Packet* packet = m_inputs[i].queue->pop())
                ReceivePacket(packet, pin);
        }
    }
    return 1;
}

// ---- pins ---------------------------------------------------------------------------------

PacketQueue* CommandTarget::getInputQueue(int inPin)
{
    if (!m_threaded)
        return nullptr;
    if (!m_semaphore) {
        assertFailed();
        return nullptr;
    }
    MutexLocker lock(m_pinMutex);
    for (auto it = m_inputs.rbegin(); it != m_inputs.rend(); ++it) {
        if (it->pin == inPin) {
            ++it->refs;
            return it->queue;
        }
    }
    auto* queue = new PacketQueue(m_semaphore);
    m_inputs.push_back(InputEntry{inPin, queue, 1});
    return queue;
}

bool CommandTarget::releaseInputQueue(int inPin)
{
    if (!m_threaded)
        return true;
    MutexLocker lock(m_pinMutex);
    for (auto it = m_inputs.rbegin(); it != m_inputs.rend(); ++it) {
        if (it->pin != inPin)
            continue;
        if (--it->refs <= 0) {
            delete it->queue;
            m_inputs.erase(std::next(it).base());
        }
        return true;
    }
    return false;
}

int CommandTarget::inputQueueCount()
{
    MutexLocker lock(m_pinMutex);
    return static_cast<int>(m_inputs.size());
}

PacketQueue* CommandTarget::inputQueueOf(int inPin)
{
    MutexLocker lock(m_pinMutex);
    for (auto it = m_inputs.rbegin(); it != m_inputs.rend(); ++it)
        if (it->pin == inPin)
            return it->queue;
    return nullptr;
}

void CommandTarget::connect(CommandTarget* sink, int outPin, int inPin)
{
    if (!sink || outPin < 0) {
        assertFailed();
        return;
    }
    PacketQueue* queue;
    {
        MutexLocker lock(m_pinMutex);
        queue = sink->getInputQueue(inPin);
    }
    auto* connection = new Connection{sink, inPin, outPin, queue};
    if (m_outputs.size() <= static_cast<std::size_t>(outPin))
        m_outputs.resize(static_cast<std::size_t>(outPin) + 1, nullptr);
    Connection*& slot = m_outputs[static_cast<std::size_t>(outPin)];
    if (slot) {
        assertFailed();
        // The new connection replaces the old one, which gives its queue back.
        disconnect(outPin);
    }
    slot = connection;
}

void CommandTarget::disconnect(int outPin)
{
    if (outPin < 0 || static_cast<std::size_t>(outPin) >= m_outputs.size())
        return;
    Connection*& slot = m_outputs[static_cast<std::size_t>(outPin)];
    if (!slot)
        return;
    bool released;
    {
        MutexLocker lock(m_pinMutex);
        released = slot->sink->releaseInputQueue(slot->inPin);
        slot->queue = nullptr;
    }
    if (!released)
        assertFailed();
    delete slot;
    slot = nullptr;
}

void CommandTarget::sendPacket(Packet* packet, int outPin)
{
    if (outPin < 0 || static_cast<std::size_t>(outPin) >= m_outputs.size()) {
        assertFailed();
        delete packet; // nobody else would free it
        return;
    }
    Connection* connection = m_outputs[static_cast<std::size_t>(outPin)];
    if (!connection) {
        delete packet;
        return;
    }
    if (!packet)
        return;
    CommandTarget* sink = connection->sink;
    if (connection->queue) {
        if (sink->beforeEnqueue(packet, connection->inPin))
            connection->queue->push(packet);
        sink->afterEnqueue(connection->inPin);
    } else if (packet->type == Packet::Command) {
        sink->deliverCommandPacket(static_cast<CommandPacket*>(packet), connection->inPin);
    } else {
        sink->ReceivePacket(packet, connection->inPin);
    }
}

void CommandTarget::deliverCommandPacket(CommandPacket* packet, int inPin)
{
    if (packet->kind == CommandPacket::Start)
        ++m_startCount;
    else if (packet->kind == CommandPacket::Stop)
        --m_startCount;
    ReceiveCommandPacket(packet, inPin);
}

void CommandTarget::ReceiveCommandPacket(CommandPacket* packet, int inPin)
{
    const int count = m_startCount.load();
    if (packet->kind == CommandPacket::Start) {
        logf2("%s:: Start Packet (%d)", m_name, count);
        if (count == 1)
            OnStartCommandPacket(packet);
    } else if (packet->kind == CommandPacket::Stop) {
        logf2("%s:: Stop Packet (%d)", m_name, count);
        if (count == 0)
            OnStopCommandPacket();
    }
    sendPacket(packet, inPin);
}

void CommandTarget::OnStartCommandPacket(CommandPacket*)
{
    if (m_started)
        logf1("%s:OnStopCommandPacket Error Start Without Stop", kBaseTypeName);
    m_started = true;
}

void CommandTarget::OnStopCommandPacket()
{
    if (!m_started)
        logf1("%s:OnStopCommandPacket Error Stop Without Start", kBaseTypeName);
    m_started = false;
}

bool CommandTarget::beforeEnqueue(Packet*, int)
{
    return true;
}

void CommandTarget::afterEnqueue(int) {}

void CommandTarget::drainInputQueues()
{
    MutexLocker lock(m_pinMutex);
    for (InputEntry& entry : m_inputs)
        entry.queue->clear();
}

void CommandTarget::AddPacket(Packet* packet)
{
    delete packet;
}

int64_t CommandTarget::smoothTime(int64_t)
{
    return 0;
}

bool CommandTarget::getStateFlag()
{
    return false;
}

// ---- process-wide hooks -------------------------------------------------------------------

void CommandTarget::setRoot(CommandTarget* root)
{
    g_root = root;
}

CommandTarget* CommandTarget::root()
{
    if (CommandTarget* installed = g_root.load())
        return installed;
    CommandTarget* node = this;
    while (node->m_parent)
        node = node->m_parent;
    return node;
}

void CommandTarget::setPoster(Poster newPoster)
{
    std::lock_guard lock(posterMutex());
    poster() = std::move(newPoster);
}

void CommandTarget::post(Command* command)
{
    if (!command)
        return;
    Poster target;
    {
        std::lock_guard lock(posterMutex());
        target = poster();
    }
    if (target) {
        target(command);
        return;
    }
    logf1("CommandTarget::post: no GUI thread to run %s, dropped", command->name());
    delete command;
}

void CommandTarget::markGuiThread()
{
    g_guiThreadId = Thread::currentId();
}

bool CommandTarget::isGuiThread()
{
    return g_guiThreadId.load() != 0 && g_guiThreadId.load() == Thread::currentId();
}

bool CommandTarget::dropUnlessStarted(Packet* packet, const char* typeName)
{
    if (m_started)
        return false;
    logf1("%s::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)", typeName);
    delete packet;
    return true;
}
