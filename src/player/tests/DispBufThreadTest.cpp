#include "PlayerTestSupport.h"

#include "player/DispBufThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace playertest;

namespace {

// What a display-buffer thread handed to its callback.
struct Output {
    struct Item {
        int kind = 0;
        int ms = 0;  // video: second * 1000 + ms of its time
        std::string caption;
        bool hasCaption = false;
    };

    static void Callback(VDL_STREAM_DATA* record, const char* caption, void* argument, void* user)
    {
        auto* self = static_cast<Output*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        Item item;
        item.kind = record->kind;
        item.ms = record->time.wSecond * 1000 + record->time.wMilliseconds;
        item.hasCaption = caption != nullptr;
        item.caption = caption != nullptr ? caption : "";
        self->items.push_back(item);
        self->argumentSeen = argument == &self->argument;
    }
    std::vector<int> Kinds()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<int> kinds;
        for (const Item& item : items) {
            kinds.push_back(item.kind);
        }
        return kinds;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return items.size();
    }
    // Polls until `count` records arrived (a generous deadline for a loaded machine).
    bool WaitFor(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Count() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Count() >= count;
    }

    std::mutex lock;
    std::vector<Item> items;
    int argument = 0;
    bool argumentSeen = false;
};

VDL_STREAM_DATA* Notice()
{
    return new CStreamData(VDL_KIND_VIDEO_LOSS);
}

VDL_STREAM_DATA* MetaText(const std::string& text)
{
    auto* record = new CStreamData(VDL_KIND_META);
    record->meta.text = reinterpret_cast<char*>(record->AllocBuffer(text.size()));
    std::memcpy(record->meta.text, text.data(), text.size());
    record->meta.length = static_cast<int32_t>(text.size());
    return record;
}

VDL_STREAM_DATA* Overlay()
{
    return new CVARRecord(*Var(1, 2, 0, 0), 0);
}

// A kind-10 record of the sub-kind with `text` as its data.
VDL_STREAM_DATA* Status(int32_t subKind, const std::string& text)
{
    auto* record = new CStreamData(VDL_KIND_PB_STATUS);
    record->state.value = subKind;
    record->video.data = record->AllocBuffer(text.size());
    if (!text.empty()) {
        std::memcpy(record->video.data, text.data(), text.size());
    }
    record->video.size = static_cast<int32_t>(text.size());
    return record;
}

// Frame i of a 25 fps stream (40 ms apart) with a statistics block of the gap.
VDL_STREAM_DATA* Frame25(int i, uint32_t gap = 400)
{
    return Frame(0, At(i / 25, (i % 25) * 40), 25, gap);
}

// A display-buffer thread stepped by hand: its waits are recorded, its output kept.
template <typename Thread>
struct Stepped {
    Stepped()
    {
        thread.SetWaitFunction([this](int ms) { waits.push_back(ms); });
        thread.SetCallback(&Output::Callback, &out.argument, &out);
        thread.Prepare();
    }
    void Add(VDL_STREAM_DATA* record)
    {
        if (!thread.AddStream(record)) {
            DeleteDispBufItem(record);
            ADD_FAILURE() << "refused kind " << record->kind;
        }
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i) {
            thread.Step();
        }
    }

    Thread thread;
    Output out;
    std::vector<int> waits;
};

using LiveStepped = Stepped<CLiveDispThread>;

struct PBStepped : Stepped<CPBDispThread> {
    PBStepped()
    {
        thread.SetTickFunction([this] { return now; });
        thread.Control().direction = 1;
        thread.Control().speed = 1;
    }
    std::vector<int> ShownMs()
    {
        std::vector<int> ms;
        for (const Output::Item& item : out.items) {
            if (item.kind == VDL_KIND_VIDEO) {
                ms.push_back(item.ms);
            }
        }
        return ms;
    }
    uint32_t now = 10000;
};

}  // namespace

TEST(LiveDispThread, PacingModes)
{
    struct Case {
        int mode;
        std::vector<int> waits;   // six frames: the warm-up frame is dropped, five are paced
        int emptyWait;            // the wait of a step on the empty queue
        bool bufferingWhenEmpty;  // back to buffering once the queue ran dry
        int targetAfter;
    };
    // 400 ms gaps at 25 fps: the adaptive target is 12, so the adaptive wait takes entry depth + 5 - 12 (43 ms)
    // while the target depth climbs one frame per frame; the live table takes entry depth.
    const Case cases[] = {
        {CLiveDispThread::kPaceUntilDue, {37, 38, 39, 40}, 10, false, 5},  // the first due wait is at once
        {CLiveDispThread::kPaceLiveTable, {39, 40, 41, 42, 43}, 1000, true, 5},
        {CLiveDispThread::kPaceNone, {}, 10, false, 5},
        {CLiveDispThread::kPaceAdaptive, {43, 43, 43, 43, 43}, 1000, true, 10},
        {7, {43, 43, 43, 43, 43}, 1000, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LiveStepped live;
        uint64_t tick = 500000;  // a still clock: only the frames' depth shortens the due wait
        live.thread.SetTickFunction([&tick] { return tick; });
        live.thread.SetPacingMode(c.mode);
        for (int i = 0; i < 6; ++i) {
            live.Add(Frame25(i));
        }
        live.Steps(6);
        EXPECT_EQ(live.waits, c.waits);
        EXPECT_EQ(live.out.Kinds(), std::vector<int>(5, VDL_KIND_VIDEO));
        EXPECT_EQ(live.out.items.front().ms, 40);  // frame 0 was the warm-up
        EXPECT_EQ(live.thread.GetTargetDepth(), c.targetAfter);
        EXPECT_FALSE(live.thread.IsBuffering());
        live.waits.clear();
        live.thread.Step();
        EXPECT_EQ(live.waits, std::vector<int>{c.emptyWait});
        EXPECT_EQ(live.thread.IsBuffering(), c.bufferingWhenEmpty);
        EXPECT_TRUE(live.out.argumentSeen);
    }
}

TEST(LiveDispThread, BuffersToFiveBeforeReleasing)
{
    LiveStepped live;
    for (int i = 0; i < 4; ++i) {
        live.Add(Frame25(i));
    }
    live.Steps(3);
    EXPECT_EQ(live.out.Count(), 0u);
    EXPECT_TRUE(live.thread.IsBuffering());
    EXPECT_EQ(live.waits, (std::vector<int>{1, 1, 1}));  // frames queued: short naps
    live.Add(Frame25(4));
    live.Steps(5);
    EXPECT_EQ(live.out.Count(), 4u);
}

TEST(LiveDispThread, CatchesUpFromFiftyQueuedFrames)
{
    LiveStepped live;
    for (int i = 0; i < 52; ++i) {
        live.Add(Frame25(i, 40));
    }
    live.Steps(3);  // the warm-up frame, then two paced frames at depths 50 and 49
    EXPECT_TRUE(live.thread.IsCatchingUp());
    EXPECT_EQ(live.waits, (std::vector<int>{1000 / 50, 1000 / 49}));
}

TEST(LiveDispThread, OverlaysGoWithQueuedVideoOrInModeFour)
{
    struct Case {
        int mode;
        bool videoBehind;  // a frame queued behind the overlays
        bool delivered;
    };
    const Case cases[] = {
        {CLiveDispThread::kPaceNone, false, true},
        {CLiveDispThread::kPaceNone, true, true},
        {CLiveDispThread::kPaceLiveTable, false, false},
        {CLiveDispThread::kPaceLiveTable, true, true},
        {CLiveDispThread::kPaceAdaptive, false, false},
        {CLiveDispThread::kPaceUntilDue, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << (c.videoBehind ? " video behind" : " no video"));
        LiveStepped live;
        live.thread.SetPacingMode(c.mode);
        for (int i = 0; i < 5; ++i) {
            live.Add(Frame25(i));
        }
        live.Add(MetaText("<m/>"));
        live.Add(Overlay());
        if (c.videoBehind) {
            live.Add(Frame25(5));
        }
        live.Steps(c.videoBehind ? 8 : 7);
        std::vector<int> expected(4, VDL_KIND_VIDEO);
        if (c.delivered) {
            expected.push_back(VDL_KIND_META);
            expected.push_back(VDL_KIND_PLAYER);
        }
        if (c.videoBehind) {
            expected.push_back(VDL_KIND_VIDEO);
        }
        EXPECT_EQ(live.out.Kinds(), expected);
        EXPECT_EQ(live.thread.GetQueuedVideo() + live.thread.GetQueuedOther(), 0);
    }
}

TEST(LiveDispThread, NoticesAreDeliveredWhileBufferingAndReleasing)
{
    LiveStepped live;
    live.Add(Notice());
    live.thread.Step();  // buffering, nothing else queued
    EXPECT_EQ(live.out.Kinds(), std::vector<int>{VDL_KIND_VIDEO_LOSS});
    for (int i = 0; i < 5; ++i) {
        live.Add(Frame25(i));
    }
    live.Add(Notice());
    live.Steps(6);
    EXPECT_EQ(live.out.Kinds(), (std::vector<int>{7, 1, 1, 1, 1, 7}));
    EXPECT_FALSE(live.out.items.back().hasCaption);
}

TEST(LiveDispThread, QueueHoldsSixtyFramesAndClearReleasesThem)
{
    LiveStepped live;
    for (int i = 0; i < CLiveDispThread::kQueueLimit; ++i) {
        live.Add(Frame25(i));
    }
    DispBufPtr extra(Frame25(60));
    EXPECT_FALSE(live.thread.AddStream(extra.get()));
    EXPECT_FALSE(live.thread.AddStream(nullptr));
    live.Add(Overlay());
    live.thread.Clear();
    EXPECT_EQ(live.thread.GetQueuedVideo(), 0);
    EXPECT_EQ(live.thread.GetQueuedOther(), 0);
}

TEST(LiveDispThread, RunningThreadDeliversInOrderAndStopWakesItsWait)
{
    Output out;
    std::vector<int> times;
    {
        CLiveDispThread live;
        live.SetCallback(&Output::Callback, &out.argument, &out);
        live.SetPacingMode(CLiveDispThread::kPaceLiveTable);
        ASSERT_TRUE(live.Start("CLiveDispThread"));
        for (int i = 0; i < 5; ++i) {
            DispBufPtr frame(Frame(0, At(0, i * 40), 100));  // 100 fps: short waits
            ASSERT_TRUE(live.AddStream(frame.get()));
            frame.release();
        }
        ASSERT_TRUE(out.WaitFor(4));
        // The queue ran dry: the thread waits up to a second for a record; a stop must end that at once.
        const auto stopped = std::chrono::steady_clock::now();
        live.Stop();
        EXPECT_TRUE(live.Wait(10));
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(750));
    }
    for (const Output::Item& item : out.items) {
        times.push_back(item.ms);
    }
    EXPECT_EQ(times, (std::vector<int>{40, 80, 120, 160}));
}

// A running live thread that counts its steps.
class CCountingLiveDispThread : public CLiveDispThread {
public:
    ~CCountingLiveDispThread() override { Shutdown(); }
    std::atomic<int> passes{0};

protected:
    bool DoJob() override
    {
        ++passes;
        return CLiveDispThread::DoJob();
    }
};

TEST(LiveDispThread, AnOverlayWaitingForVideoDoesNotWakeTheBufferingThread)
{
    const struct {
        const char* name;
        int frames;  // queued before the overlay
    } cases[] = {{"no frame", 0}, {"one frame of five", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Output out;
        CCountingLiveDispThread live;
        live.SetCallback(&Output::Callback, &out.argument, &out);
        ASSERT_TRUE(live.Start("CLiveDispThread"));
        for (int i = 0; i < c.frames; ++i) {
            ASSERT_TRUE(live.AddStream(Frame25(i)));
        }
        ASSERT_TRUE(live.AddStream(Overlay()));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LT(live.passes.load(), 10) << "the buffering wait must sleep, not spin";
        EXPECT_TRUE(live.IsBuffering());
        // The frames that complete the target end the wait.
        for (int i = c.frames; i < 8; ++i) {
            ASSERT_TRUE(live.AddStream(Frame25(i)));
        }
        EXPECT_TRUE(out.WaitFor(1));
    }
}

TEST(LiveDispThread, DestroyingReleasesWhatIsQueued)
{
    CLiveDispThread live;
    ASSERT_TRUE(live.Start());
    for (VDL_STREAM_DATA* record : {Frame25(0), Frame25(1), MetaText("x"), Overlay(), Notice()}) {
        if (!live.AddStream(record)) {
            DeleteDispBufItem(record);
        }
    }
    // Leaks of queued records show under the address sanitizer.
}

TEST(PBDispThread, SingleStepShowsOneFrameThenPausesAndPassesItsOverlay)
{
    PBStepped pb;
    pb.thread.Control().state = PlaybackControl::kStep;
    pb.Add(Frame25(0));
    pb.Add(Frame25(1));
    pb.Add(Overlay());
    pb.Add(Frame25(2));
    pb.thread.Step();
    EXPECT_EQ(pb.thread.Control().state.load(), PlaybackControl::kPaused);
    EXPECT_TRUE(pb.thread.IsAfterStep());
    EXPECT_EQ(pb.ShownMs(), std::vector<int>{0});
    // Paused after a step: records are taken until an overlay; frames meanwhile are released unshown.
    pb.thread.Step();
    EXPECT_TRUE(pb.thread.IsAfterStep());
    pb.thread.Step();
    EXPECT_FALSE(pb.thread.IsAfterStep());
    EXPECT_EQ(pb.out.Kinds(), (std::vector<int>{VDL_KIND_VIDEO, VDL_KIND_PLAYER}));
    // Plainly paused: records stay queued.
    pb.Steps(3);
    EXPECT_EQ(pb.thread.GetQueuedVideo(), 1);
    EXPECT_EQ(pb.out.Count(), 2u);
    EXPECT_EQ(pb.waits, std::vector<int>(5, 1));
}

TEST(PBDispThread, ClearingReleasesRecordsAndNotesTheirStamp)
{
    PBStepped pb;
    pb.thread.Control().state = PlaybackControl::kClearing;
    VDL_STREAM_DATA* frame = Frame25(3);
    frame->seconds = 1767607203;
    pb.Add(frame);
    pb.Add(MetaText("<m/>"));
    pb.Steps(2);
    EXPECT_EQ(pb.out.Kinds(), std::vector<int>{VDL_KIND_META});  // overlays go at once
    EXPECT_EQ(pb.thread.GetLastTimeStamp(), 1767607203u);
    EXPECT_EQ(pb.thread.GetLastTime().wMilliseconds, 120);
    EXPECT_EQ(pb.thread.GetLastShownTime(), 0u);
    EXPECT_EQ(pb.thread.GetQueuedVideo(), 0);
}

TEST(PBDispThread, ClearDuringTheFramesWaitKeepsItUnshown)
{
    PBStepped pb;
    pb.thread.Control().state = PlaybackControl::kPlaying;
    pb.thread.SetWaitFunction([&pb](int ms) {
        pb.waits.push_back(ms);
        if (pb.waits.size() == 1) {
            pb.thread.Clear();  // the frames behind go too
        }
    });
    pb.Add(Frame25(0));
    pb.Add(Frame25(1));
    pb.thread.Step();
    EXPECT_EQ(pb.out.Count(), 0u);
    EXPECT_EQ(pb.thread.GetQueuedVideo(), 0);
    EXPECT_EQ(pb.thread.GetLastTime().wYear, 2026);  // noted all the same
    pb.Add(Frame25(2));
    pb.thread.Step();  // a new record ends the cleared state
    EXPECT_EQ(pb.ShownMs(), std::vector<int>{80});
}

TEST(PBDispThread, SpeedMapTable)
{
    const int expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 32};
    for (int index = 0; index <= 10; ++index) {
        EXPECT_EQ(CPBDispThread::MapSpeed(index), expected[index]) << index;
    }
    EXPECT_EQ(CPBDispThread::MapSpeed(11), 11);
    EXPECT_EQ(CPBDispThread::MapSpeed(-1), -1);
}

TEST(PBDispThread, MappedSpeedPacesTheFrame)
{
    struct Case {
        bool mapping;
        int index;
        int firstWait;
    };
    // No previous frame: the base wait 100 - 6 x speed (not below 0), less 3.
    const Case cases[] = {{false, 9, 43}, {true, 9, 1}, {true, 10, 0}, {true, 5, 67}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << (c.mapping ? " mapped" : ""));
        PBStepped pb;
        pb.thread.Control().state = PlaybackControl::kPlaying;
        pb.thread.Control().speed = c.index;
        pb.thread.SetSpeedMapping(c.mapping);
        VDL_STREAM_DATA* frame = Frame25(0);
        frame->seconds = 1767607200;  // a media time far from the (zero) previous one
        pb.Add(frame);
        pb.thread.Step();
        EXPECT_EQ(pb.waits, c.firstWait > 0 ? std::vector<int>{c.firstWait} : std::vector<int>{});
        EXPECT_EQ(pb.out.Count(), 1u);
    }
}

TEST(PBDispThread, FastForwardSkipsFrames)
{
    struct Case {
        int speed;
        int rate;
        std::vector<int> shown;  // of frames 0..6
    };
    const Case cases[] = {
        {3, 30, {0, 3, 6}},
        {2, 25, {0, 2, 4, 6}},
        {2, 20, {0, 1, 2, 3, 4, 5, 6}},
        {1, 30, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << "x at " << c.rate);
        PBStepped pb;
        pb.thread.Control().state = PlaybackControl::kPlaying;
        pb.thread.Control().speed = c.speed;
        for (int i = 0; i < 7; ++i) {
            pb.Add(Frame(0, At(0, i * 33), c.rate));
        }
        pb.Steps(7);
        std::vector<int> shown;
        for (int ms : pb.ShownMs()) {
            shown.push_back(ms / 33);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(PBDispThread, BackwardFramesAreNeverSkipped)
{
    PBStepped pb;
    pb.thread.Control().state = PlaybackControl::kPlaying;
    pb.thread.Control().speed = 3;
    pb.thread.Control().direction = -1;
    for (int i = 4; i >= 0; --i) {
        pb.Add(Frame(0, At(0, i * 33), 30));
    }
    pb.Steps(5);
    EXPECT_EQ(pb.out.Count(), 5u);
}

TEST(PBDispThread, CaptionRecordsNameWhatFollows)
{
    PBStepped pb;
    pb.thread.Control().state = PlaybackControl::kPreview;
    pb.Add(Frame25(0));
    pb.Add(Status(CPBDispThread::kCaptionSubKind, "Gate 3"));
    pb.Add(Frame25(1));
    pb.Add(Status(42, "not a caption"));
    pb.Add(Frame25(2));
    pb.Add(Status(CPBDispThread::kCaptionSubKind, std::string(2000, 'c')));
    pb.Add(Frame25(3));
    pb.Add(Status(CPBDispThread::kCaptionSubKind, ""));
    pb.Add(Frame25(4));
    pb.Steps(9);
    ASSERT_EQ(pb.out.Count(), 9u);
    const auto& items = pb.out.items;
    EXPECT_FALSE(items[0].hasCaption);
    EXPECT_EQ(items[1].caption, "Gate 3");  // the caption record itself carries it
    EXPECT_EQ(items[2].caption, "Gate 3");
    EXPECT_EQ(items[4].caption, "Gate 3");
    EXPECT_EQ(items[6].caption, std::string(CDispBufThread::kCaptionLimit, 'c'));
    EXPECT_FALSE(items[8].hasCaption);  // an empty caption is none
    EXPECT_TRUE(pb.thread.GetCaption().empty());
}

TEST(PBDispThread, ShownTimePacking)
{
    SystemTime t = At(7, 123);
    const uint64_t expected = (uint64_t{2026} << 52) | (uint64_t{1} << 46) | (uint64_t{5} << 40) |
                              (uint64_t{10} << 34) | (uint64_t{0} << 28) | (uint64_t{7} << 22) |
                              (uint64_t{123} << 12) | 5;
    EXPECT_EQ(CPBDispThread::PackShownTime(t, 5), expected);
    // Only the low 12 bits of the duplicate number are kept: bit 12 belongs to the milliseconds.
    EXPECT_EQ(CPBDispThread::PackShownTime(At(7, 122), 0x1FFF), CPBDispThread::PackShownTime(At(7, 122), 0xFFF));
    // Later times and, within one time, higher duplicate numbers compare greater.
    EXPECT_LT(CPBDispThread::PackShownTime(t, 1), CPBDispThread::PackShownTime(t, 2));
    EXPECT_LT(CPBDispThread::PackShownTime(t, 4095), CPBDispThread::PackShownTime(At(7, 124), 0));
    SystemTime nextYear = At(0, 0);
    nextYear.wYear = 2027;
    nextYear.wMonth = 1;
    t.wMonth = 12;
    t.wDay = 31;
    t.wHour = 23;
    t.wMinute = 59;
    t.wSecond = 59;
    t.wMilliseconds = 999;
    EXPECT_LT(CPBDispThread::PackShownTime(t, 4095), CPBDispThread::PackShownTime(nextYear, 0));

    PBStepped pb;
    pb.thread.Control().state = PlaybackControl::kPreview;
    VDL_STREAM_DATA* frame = Frame(0, At(7, 123), 25, 0, 5);
    pb.Add(frame);
    pb.thread.Step();
    EXPECT_EQ(pb.thread.GetLastShownTime(), expected);
}

TEST(PBDispThread, PaceVariants)
{
    struct Case {
        int speed;
        int direction;
        int rate;
        int pace;    // 1000 / (rate x speed), 2000 / rate at speed 0, less 3
        int simple;  // the same less 10 (0 when 10 or less); backward a fixed 305 - 30 x speed
    };
    const Case cases[] = {
        {1, 1, 25, 37, 30},    {0, 1, 25, 77, 70},   {1, 1, 100, 7, 0},   {2, 1, 50, 7, 0},
        {1, -1, 25, 275, 275}, {3, -1, 25, 215, 215}, {11, -1, 25, 0, 0}, {1, 0, 25, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << "x direction " << c.direction << " at " << c.rate);
        CPBDispThread first;
        CPBDispThread second;
        first.SetTickFunction([] { return 777u; });
        second.SetTickFunction([] { return 777u; });
        // The first frame of a run: no previous frame, so backward takes the fixed wait in both.
        EXPECT_EQ(first.Pace(c.rate, 1767607200, 0, c.speed, c.direction), c.pace);
        EXPECT_EQ(second.PaceSimple(c.rate, 1767607200, 0, c.speed, c.direction), c.simple);
    }
    // Backward frames 40 ms apart: the full pacer waits the media step less 30; the simpler one stays fixed.
    CPBDispThread thread;
    thread.SetTickFunction([] { return 777u; });
    thread.PaceSimple(25, 1767607200, 400, 1, -1);
    EXPECT_EQ(thread.PaceSimple(25, 1767607200, 360, 1, -1), 275);
    EXPECT_EQ(thread.Pace(25, 1767607200, 320, 1, -1), 10);
}

TEST(PBDispThread, RunningThreadPlaysAndQueueFollowsTheTargetDepth)
{
    Output out;
    {
        CPBDispThread pb;
        pb.SetCallback(&Output::Callback, &out.argument, &out);
        pb.SetTargetDepth(3);
        pb.Control().state = PlaybackControl::kPlaying;
        pb.Control().direction = 0;  // no pacing: as fast as the frames come
        ASSERT_TRUE(pb.Start("CPBDispThread"));
        int added = 0;
        for (int i = 0; i < 20; ++i) {
            DispBufPtr frame(Frame25(i));
            // The queue holds three frames: a producer waits for room.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!pb.AddStream(frame.get()) && std::chrono::steady_clock::now() < deadline) {
                EXPECT_LE(pb.GetQueuedVideo(), 3);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            frame.release();
            ++added;
        }
        ASSERT_TRUE(out.WaitFor(20));
        EXPECT_TRUE(out.argumentSeen);
    }
    EXPECT_EQ(out.Count(), 20u);
}

TEST(PBDispThread, DestroyingInterruptsALongFrameWait)
{
    Output out;
    std::chrono::steady_clock::time_point start;
    {
        CPBDispThread pb;
        pb.SetCallback(&Output::Callback, &out.argument, &out);
        pb.Control().state = PlaybackControl::kPlaying;
        pb.Control().speed = 0;
        ASSERT_TRUE(pb.Start());
        // Half speed at 1 fps: about two seconds before this frame.
        DispBufPtr frame(Frame(0, At(0, 0), 1));
        ASSERT_TRUE(pb.AddStream(frame.get()));
        frame.release();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pb.GetQueuedVideo() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        start = std::chrono::steady_clock::now();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(out.Count(), 0u);  // a frame whose wait a stop cut short is not shown
}
