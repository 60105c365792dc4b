#pragma once
// When STREVIX_GAME_TIMES names a file, a simulated game writes there the number and the time of
// each frame it presents, "N MICROSECONDS" a line, on the monotonic clock (which every process
// reads alike): a test then knows what the game itself drew when, on a machine too loaded for the
// game to keep its rate.
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace d3d_game {

class PresentTimes {
public:
    PresentTimes()
    {
        if (const char* path = std::getenv("STREVIX_GAME_TIMES"); path && *path)
            m_file = std::fopen(path, "w");
    }
    ~PresentTimes()
    {
        if (m_file)
            std::fclose(m_file);
    }
    PresentTimes(const PresentTimes&) = delete;
    PresentTimes& operator=(const PresentTimes&) = delete;

    // Frame n was presented now. Each line is flushed: the game is ended by a signal.
    void presented(int n)
    {
        if (!m_file)
            return;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::fprintf(m_file, "%d %lld\n", n,
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
        std::fflush(m_file);
    }

private:
    std::FILE* m_file = nullptr;
};

} // namespace d3d_game
