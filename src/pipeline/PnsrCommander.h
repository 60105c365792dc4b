#pragma once
// The quality measurement: each picture going into the main encoder (in 0 -> out 0) and each
// decoded picture (in 1 -> out 1) is copied as planar YUV 4:2:0; pictures with the same frame
// number are compared and their PSNR goes to "Pnsr.csv", a graph and a window. Measures only
// when psnr_calc is on and the level's codec is one of the measuring H.264 codes.
#include "core/CommandTarget.h"
#include "os/Mutex.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class StartBroadcastCmd;
class StopBroadcastCmd;

class VideoFrame;

// The window that shows the graph or the difference picture; the program installs its maker.
class PnsrView {
public:
    virtual ~PnsrView();
    // bits 32: a 32-bit picture; 12: planar YUV 4:2:0 shown as its grey Y plane.
    virtual void setFrame(const uint8_t* bits, int width, int height, int bitsPerPixel) = 0;
};

class PnsrCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::Psnr;
    // The original pictures and the decoded ones, each passed on on the pin of its number.
    enum Pin : int { Original = 0, Decoded = 1 };
    static constexpr int kGraphWidth = 640, kGraphHeight = 480;
    static constexpr int kPlotWidth = 580, kPlotHeight = 420;
    static constexpr int kLeftMargin = 40, kBottomMargin = 40;

    using ViewMaker = std::function<PnsrView*(int width, int height)>;
    // Where the windows come from (none: nothing is shown).
    static void setViewMaker(ViewMaker maker);

    // folder: where "Pnsr.csv" is written (empty: the user data folder).
    PnsrCommander(CommandTarget* parent, const std::string& name, std::string folder = {});
    ~PnsrCommander() override;

    void initialize() override;

    struct Handled;
    void on(const StartBroadcastCmd&);
    void on(const StopBroadcastCmd&);

    void ReceivePacket(Packet* packet, int inPin) override;
    void OnStartCommandPacket(CommandPacket* packet) override;
    void OnStopCommandPacket() override;

    // PSNR of two YUV 4:2:0 pictures of width x height (9999 when equal). With difference, each
    // decoded byte becomes 127 + 4 x (source - decoded), clamped, while summing.
    static double psnr(const uint8_t* source, uint8_t* decoded, int width, int height, bool difference);

    bool measuring() const { return m_measuring; }
    int firstFrameShown() const { return m_firstShown; }
    int pointCount() const { return m_points; }
    const std::vector<float>& history() const { return m_history; }
    const std::vector<uint8_t>& graph() const { return m_graph; }

private:
    struct Queue {
        Mutex mutex;
        std::deque<VideoFrame*> frames;
    };
    VideoFrame* copyForComparison(const VideoFrame& frame);
    void clearQueues();
    void match();
    void compare(VideoFrame& source, VideoFrame& decoded);
    void record(int tag, double value);
    void drawGraph();
    bool levelMeasures(int* width, int* height) const;

    int m_width = 0;
    int m_height = 0;
    std::string m_folder;
    Queue m_source;
    Queue m_decoded;
    std::FILE* m_csv = nullptr;
    bool m_graphOn = true;
    std::atomic<bool> m_measuring{false}; // set at the Start, read on both input threads
    Mutex m_lock; // window, history and graph
    std::unique_ptr<PnsrView> m_view;
    std::vector<float> m_history;
    std::vector<uint8_t> m_graph;
    int m_firstShown = 0;
    int m_points = 0;
    float m_lowest = 0.0f;
    float m_highest = 50.0f;
};
