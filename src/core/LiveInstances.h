#pragma once
// Every object of a kind that is alive, for a monitor that reads them all from any thread: an
// object joins in its constructor and leaves in its destructor.
#include <algorithm>
#include <mutex>
#include <vector>

template <class T>
class LiveInstances {
public:
    static void join(const T* object)
    {
        std::lock_guard lock(mutex());
        list().push_back(object);
    }
    static void leave(const T* object)
    {
        std::lock_guard lock(mutex());
        std::erase(list(), object);
    }
    // The largest of measure(object) over every object alive; 0 with none.
    template <class Measure>
    static double largest(Measure measure)
    {
        std::lock_guard lock(mutex());
        double most = 0.0;
        for (const T* object : list())
            most = std::max(most, measure(*object));
        return most;
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<const T*>& list()
    {
        static std::vector<const T*> objects;
        return objects;
    }
};
