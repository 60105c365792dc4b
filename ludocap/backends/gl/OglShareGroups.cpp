#include "ludocap/backends/gl/OglShareGroups.h"

#include <mutex>

namespace {
struct Member {
    void* context = nullptr;
    unsigned group = 0;
};
// The contexts followed at once; a context beyond them shares nothing the agent knows of, and
// its names go with it as they would without a group.
constexpr int kMembers = 32;
Member g_members[kMembers];
unsigned g_lastGroup = 0;

std::mutex& membersLock()
{
    static auto& lock = *new std::mutex; // kept until the process ends
    return lock;
}

Member* memberOf(void* context)
{
    for (Member& m : g_members)
        if (context && m.context == context)
            return &m;
    return nullptr;
}

Member* freeMember()
{
    for (Member& m : g_members)
        if (!m.context)
            return &m;
    return nullptr;
}
} // namespace

void noteContextMade(void* context, void* shareWith)
{
    if (!context || !shareWith || context == shareWith)
        return;
    std::lock_guard guard(membersLock());
    Member* share = memberOf(shareWith);
    if (!share) {
        share = freeMember();
        if (!share)
            return;
        *share = Member {shareWith, ++g_lastGroup};
    }
    Member* made = memberOf(context);
    if (!made)
        made = freeMember();
    if (made)
        *made = Member {context, share->group};
}

void noteContextGone(void* context)
{
    std::lock_guard guard(membersLock());
    if (Member* m = memberOf(context))
        *m = Member {};
}

void* livingShareOf(void* context, void* preferred)
{
    std::lock_guard guard(membersLock());
    const Member* self = memberOf(context);
    if (!self)
        return nullptr;
    const Member* other = preferred != context ? memberOf(preferred) : nullptr;
    if (other && other->group == self->group)
        return other->context;
    for (const Member& m : g_members)
        if (m.context && m.context != context && m.group == self->group)
            return m.context;
    return nullptr;
}
