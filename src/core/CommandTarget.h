#pragma once

#include "core/CommanderKind.h"
#include "core/CommandHandlers.h"

// Error form of the framework: commands and packets carry no error results. A broken rule of
// the framework (a null command, a pin outside the table) is an internal check (core/Assert.h)
// and the call does nothing; a stage that cannot go on logs one line and posts
// BroadcastErrorNotifyCmd with a BroadcastError (core/BroadcastCodes.h), which the root turns
// into the stop, the restart or the message the user sees. Exceptions from src/os pass through.

#include "os/Event.h"
#include "os/Mutex.h"
#include "os/Thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <vector>

class Clock;
class Command;
class CommandPacket;
class Packet;
class PacketQueue;
class Semaphore;

// A node of the commander tree. Commands travel down the tree synchronously (execCommand),
// packets travel from numbered output pins to numbered input pins of other commanders. A
// threaded commander owns a worker thread and one input queue per connected input pin; the
// others handle packets on the sender's thread.
//
// A stage that carries pictures and sound side by side numbers their pins alike, in and out:
// pictures on `VideoPin`, sound on `AudioPin`; a stage on one road carries it on `StreamPin`.
// A stage with further pins names them beside its class (a `Pin` enum), so that a connect or a
// send never carries a bare number.
enum MediaPin : int { VideoPin = 0, AudioPin = 1, StreamPin = 0 };

class CommandTarget {
public:
    CommandTarget(CommandTarget* parent, std::string name, bool threaded);
    // Does not stop the worker thread: the owner calls stopThreads first. Children are not
    // deleted here (the subclass that made them deletes them).
    virtual ~CommandTarget();
    CommandTarget(const CommandTarget&) = delete;
    CommandTarget& operator=(const CommandTarget&) = delete;

    // Starts the worker thread when threaded, initializes every child, sets the initialized
    // event.
    virtual void initialize();
    // Runs this commander's handler when its list (handleCommands) names the command's class,
    // then passes the command on: to its explicit recipients once, otherwise to every child in
    // order, each hand-over naming this commander on the command. Nothing is done once the
    // command's hop limit is spent; a handler listed as EndsWalk, or a commander that keeps
    // commands from its children, ends the walk here. A handler that answered marks the command
    // answered (Command::answered).
    virtual void execCommand(Command* command);
    // Attaches an owned command that fires after delayMs and then every periodMs (one-shot
    // when periodMs <= 0). Returns the timer id (ids start at 1 per commander), 0 for null.
    virtual int addTimer(Command* command, double delayMs, double periodMs);
    // deleteNow: the timer and its command go at once. Otherwise the timer becomes one-shot
    // and fires once more at its due time. False when no timer has the id.
    virtual bool removeTimer(int id, bool deleteNow);
    // Adds the child to the children that commands are handed to. A question (core/Command.h)
    // has one answerer in the tree: when a commander the walk reaches from the child on answers
    // a question that a commander of the tree the child joins answers already, the second
    // answerer is refused (its handler of that question no longer runs), which is logged and is
    // an internal check (core/Assert.h).
    virtual void addChild(CommandTarget* child);
    virtual void removeChild(CommandTarget* child);
    // Fires the due timers, then ticks every child in order.
    virtual bool tick();
    virtual void processTimers();

    // Pins.
    virtual void connect(CommandTarget* sink, int outPin, int inPin);
    virtual void disconnect(int outPin);
    // Hands the packet on: deleted on an unconnected pin, queued for a threaded sink,
    // otherwise delivered on the calling thread.
    virtual void sendPacket(Packet* packet, int outPin);
    // The receiver owns the packet from here on.
    virtual void ReceivePacket(Packet* packet, int inPin) = 0;
    // Start/Stop bookkeeping, then forwards the marker on the output pin of the same number.
    virtual void ReceiveCommandPacket(CommandPacket* packet, int inPin);
    virtual void OnStopCommandPacket();
    virtual void OnStartCommandPacket(CommandPacket* packet);
    // Entry through which a capture device hands over a captured packet; the base has no use
    // for it and deletes it.
    virtual void AddPacket(Packet* packet);
    virtual int64_t smoothTime(int64_t time);
    virtual bool getStateFlag();
    // Called on the sender's thread around the push into an input queue. beforeEnqueue
    // returns false when it took the packet over itself; the packet is then not queued.
    virtual bool beforeEnqueue(Packet* packet, int inPin);
    virtual void afterEnqueue(int inPin);
    // The worker loop of a threaded commander.
    virtual int threadLoop();

    // The sink's input queue for a pin (made on first use, reference counted); null for a
    // commander without worker thread.
    PacketQueue* getInputQueue(int inPin);
    // Drops one reference; the last one deletes the queue and its packets. False only when a
    // threaded commander has no queue for the pin.
    bool releaseInputQueue(int inPin);
    // Counts a Start or Stop marker, then ReceiveCommandPacket.
    void deliverCommandPacket(CommandPacket* packet, int inPin);
    // Deletes every packet waiting in the input queues.
    void drainInputQueues();
    // Ends the worker threads (of the subtree first when recursive), waiting for each up to
    // patienceMs. False when a worker still runs after that: it has been logged and left
    // running, and the caller must not free anything that worker uses. Called again once
    // the worker has ended, it answers true.
    // Every commander of the subtree is asked first (onThreadsStopping, then its worker),
    // then each worker is waited for.
    bool stopThreads(bool recursive, int patienceMs = kStopPatienceMs);
    static constexpr int kStopPatienceMs = 10000;
    // Called by stopThreads on each commander it takes down, before any worker is waited
    // for, on the thread that takes the tree down (in the program the GUI thread). A stage
    // whose worker may be waiting for that thread to answer ends the wait here.
    virtual void onThreadsStopping() {}

    // True when this commander's handler of the command's id runs (listed and not refused).
    bool answers(int commandId) const;
    // The commanders that a walk from here reaches (this one first, then each child's, in
    // order; the children of a commander that keeps commands from them are not reached), each
    // once.
    std::vector<CommandTarget*> reachedCommanders();

    const std::string& name() const { return m_name; }
    CommandTarget* parent() const { return m_parent; }
    CommanderKind kind() const { return m_kind; }
    void setKind(CommanderKind kind) { m_kind = kind; }
    bool isThreaded() const { return m_threaded; }
    int startCount() const { return m_startCount.load(); }
    bool isStarted() const { return m_started; }
    int childCount();
    CommandTarget* childAt(int index);
    // Number of input queues and the queue of a pin (null when none).
    int inputQueueCount();
    PacketQueue* inputQueueOf(int inPin);
    const std::string& commandStatus() const { return m_commandStatus; }
    const std::string& tickStatus() const { return m_tickStatus; }

    // The clock the timers read: the process-wide shared clock unless one is given (tests).
    void setClock(Clock* clock);
    Clock& clock() const { return *m_clock; }

    // The root of the tree: the one installed by the root commander, else the top of this
    // commander's parent chain.
    static void setRoot(CommandTarget* root);
    CommandTarget* root();

    // Hand-off of a command to the GUI thread; the poster owns the command from then on.
    // The root commander installs it. Without one the command is logged and deleted.
    using Poster = std::function<void(Command*)>;
    static void setPoster(Poster poster);
    static void post(Command* command);

    // Marks the calling thread as the GUI thread.
    static void markGuiThread();
    static bool isGuiThread();

protected:
    struct InputEntry {
        int pin;
        PacketQueue* queue; // owned
        int refs;
    };

    // A stage's answer to a packet that arrives while it is not started: logs
    // "<typeName>::ReceivePacket: INVALID call ..." and deletes the packet. True when dropped.
    bool dropUnlessStarted(Packet* packet, const char* typeName);
    bool dropUnlessStarted(Packet* packet, const std::string& typeName) { return dropUnlessStarted(packet, typeName.c_str()); }

    // True when the command may still be handled here (its hop limit is not negative).
    static bool hopsLeft(const Command* command);
    // The commands this commander handles: List is its CommandList (core/CommandHandlers.h),
    // invoke a lambda without captures that runs one handler, `[](auto& self, auto& c) { return
    // self.on(c); }`. Called once, in the commander's constructor.
    template <class List, class Owner, class Invoke>
    void handleCommands(Owner*, Invoke)
    {
        m_handlers = &List::template table<Owner, Invoke>();
    }
    // The second half of execCommand: hands the command to its explicit recipients once, or
    // else to every child in order, without this commander's own handler. For a handler that
    // decides itself where the command goes on.
    void passOn(Command* command);
    // For a commander whose children are there for its pins alone: no command goes on to them
    // from here. Called in the constructor.
    void keepCommandsFromChildren() { m_passesCommandsOn = false; }
    // The enter/leave lines around a traced handler.
    virtual void traceCommand(Command* command, bool enter);
    // For worker loops: workerLoopStarted() sets the started event and waits up to 1000 ms
    // for initialize to finish; awaitNextPass() waits for the next unit of the shared
    // semaphore and is false once the loop is to end.
    //     workerLoopStarted();
    //     while (awaitNextPass()) { ...one pass... }
    void workerLoopStarted();
    bool awaitNextPass();

    Mutex m_pinMutex;
    std::vector<InputEntry> m_inputs; // guarded by m_pinMutex
    std::shared_ptr<Semaphore> m_semaphore;
    std::atomic<bool> m_running;
    std::atomic<int> m_startCount{0};
    std::atomic<bool> m_started{false}; // written by the marker's thread, read by the stage's worker
    Event m_startedEvent;
    Event m_initializedEvent;
    Event m_exitedEvent;

private:
    struct Connection {
        CommandTarget* sink;
        int inPin;
        int outPin;
        PacketQueue* queue; // the sink's, not owned
    };
    struct TimerRecord {
        double period;
        double due;
        double firstDue;
        std::unique_ptr<Command> command;
        int id;
        bool removed;
    };

    int threadEntry();
    bool hasChild(const CommandTarget* child);
    // addChild's check: refuses the questions that a commander the child brings answers and a
    // commander of the tree it joins answers already.
    void refuseSecondAnswerers(CommandTarget* child);
    void askToStop(bool recursive);
    bool awaitStopped(bool recursive, int patienceMs);
    bool awaitWorkerEnd(int patienceMs);

    Thread m_thread;
    bool m_threadStarted = false;
    const bool m_threaded;
    CommanderKind m_kind = CommanderKind::Unset;
    Mutex m_childrenMutex;
    std::vector<CommandTarget*> m_children; // not owned
    CommandTarget* m_parent;
    std::list<TimerRecord> m_timers;
    int m_nextTimerId = 1;
    const TimerRecord* m_firingTimer = nullptr;
    std::vector<Connection*> m_outputs; // owned records, indexed by out pin
    std::string m_name;
    std::string m_commandStatus = "No Commands";
    std::string m_tickStatus = "no Tick";
    Clock* m_clock;
    const CommandTable* m_handlers = nullptr; // static, made from the commander's list
    std::vector<int> m_refusedQuestions; // ids of questions another commander of the tree answers
    bool m_passesCommandsOn = true;
};
