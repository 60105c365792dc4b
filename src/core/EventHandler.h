#pragma once

#include "core/HandledEvent.h"

#include <new>

// Binds an object to one of its member functions without arguments; invoke() calls it on the
// calling thread. The target is not owned. The member's result, if any, is ignored.
template <class T>
class EventHandler : public HandledEvent {
public:
    template <class R>
    EventHandler(T* target, R (T::*member)()) : m_target(member ? target : nullptr), m_call(&callMember<R>)
    {
        static_assert(sizeof(member) <= sizeof(m_member), "member pointer does not fit");
        new (m_member) (R(T::*)())(member);
    }

    void invoke() override
    {
        if (m_target)
            m_call(*m_target, m_member);
    }

private:
    template <class R>
    static void callMember(T& target, const unsigned char* storage)
    {
        (target.*(*reinterpret_cast<R (T::* const*)()>(storage)))();
    }

    T* m_target;
    void (*m_call)(T&, const unsigned char*);
    alignas(void (T::*)()) unsigned char m_member[sizeof(void (T::*)())];
};
