#include "core/Command.h"

Command::~Command() = default;

const char* Command::name() const
{
    return "Event";
}

const char* Command::routeName()
{
    if (m_receiver.empty())
        return m_sender.c_str();
    m_route.clear();
    m_route.reserve(m_sender.size() + m_receiver.size() + 2);
    m_route.append(m_sender).append("[").append(m_receiver).append("]");
    return m_route.c_str();
}

void Command::stamp(const std::string& commander, bool posting)
{
    if (m_sender.empty()) {
        m_sender = commander;
        m_posted = posting ? 1 : 0;
    } else {
        m_receiver = commander;
    }
}
