// The recorder with the real recording engine on a simulated board: the
// main loop's recording messages move the engine, and the card holds what
// they asked for. Small pictures (160x120 at 15 frames/s, numbered test
// patterns) and short files keep each case to seconds of recording.
#include "card_fixture.h"

#include "app_blackbox.h"
#include "camera_state.h"
#include "dvr.h"
#include "dvr_time.h"
#include "engine_fixture.h"
#include "engine_hooks.h"
#include "fileman_names.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using cardtest::CardTest;

void ShortPause(int)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

class RecordingTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        FileManageSetSleep(ShortPause);
        DvrCoreReset();
        BboxAppReset();
        DvrCfgSetDefaults();
        DvrCfg& c = g_DvrCfg;
        c.useFb = 1;
        c.videoChannels = 2;
        for (int i = 0; i < 2; ++i) {
            c.videoWidth[i] = 160;
            c.videoHeight[i] = 120;
            c.videoFps[i] = 15;
            c.videoBitrate[i] = 300000;
            c.videoIntra[i] = 1000;
        }
        c.audioEnable = 0;
        c.infSec = 1000;
        c.evtPrvSec = 2000;
        c.evtSec = 1000;
        c.recStart = 1;
        c.motionEnable = 0;
        g_pBbSetupInst->parkingMotion = 0;
        g_pBbSetupInst->eventBeep = 0;
        g_pBbAppInst->engineStopReported = 0;
        hMsg = DVRMessageCreate(DVR_MSG_COUNT, DVR_MSG_SIZE);
        g_RecvBuffer = m_buffer;
        BboxAppResouceInit();
    }
    void TearDown() override
    {
        if (hDvr) {
            DvrStop(hDvr, 0);
            DvrDestroy(hDvr);
            hDvr = nullptr;
        }
        BboxAppResouceFree();
        FileManageStop();
        DVRMessageDestroy(hMsg);
        DvrCoreReset();
        CardTest::TearDown();
    }

    // Start-up as the daemon does it, with numbered patterns for cameras
    // unless the board's own cameras are asked for.
    void StartRecorder(bool boardCameras = false)
    {
        FileManInfo info {};
        DvrFillFileManInfo(&info);
        ASSERT_EQ(FileManageStart(hMsg, &info, 0), 1);
        hDvr = DvrCreate(hMsg);
        ASSERT_NE(hDvr, nullptr);
        std::memset(&g_RecParam, 0, sizeof g_RecParam);
        std::memset(&g_MediaParam, 0, sizeof g_MediaParam);
        dvr_rec_param_init(&g_RecParam);
        dvr_media_param_init(&g_MediaParam);
        for (int i = 0; i < 2; ++i) {
            g_MediaParam.channel[i].width = 160;
            g_MediaParam.channel[i].height = 120;
        }
        if (!boardCameras)
            zvdvr::SetFrameSourceFactory(hDvr, [](int) { return zvdvr::MakeTestPatternSource({}); });
        ASSERT_EQ(DvrSetParam(hDvr, &g_RecParam, &g_MediaParam), 1);
        ASSERT_EQ(DvrStart(hDvr), 1);
        BBoxAppSetMsgReady(1);
        BboxAppModeControl(BB_MODE_NORMAL);
        g_pBbAppInst->dvrMode = 1;
    }

    // The main loop for `ms`: every message the tasks and the engine post
    // is handled as the daemon handles it.
    void Loop(int ms)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && brun) {
            DvrMsg m {0, m_buffer, DVR_MSG_SIZE};
            if (DVRMessageReceive(hMsg, &m, 50)) {
                m_handled.push_back(m.id);
                testing::internal::CaptureStdout();
                DvrLoopHandleMessage(&m);
                testing::internal::GetCapturedStdout();
            }
        }
    }
    void Post(int id)
    {
        DvrMsg m {id, nullptr, 0};
        m_handled.push_back(id);
        testing::internal::CaptureStdout();
        DvrLoopHandleMessage(&m);
        testing::internal::GetCapturedStdout();
    }
    // Runs the loop until a kind lists `count` completed files.
    bool LoopUntilListed(int kind, std::size_t count, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            if (Completed(kind).size() >= count)
                return true;
            Loop(100);
        }
        return false;
    }
    static std::vector<std::string> Completed(int kind)
    {
        std::vector<std::string> done;
        for (const std::string& path : Files(kind))
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".avi") == 0)
                done.push_back(path);
        return done;
    }
    // Frame numbers of the front camera in a recording.
    std::vector<long> FrontFrames(const std::string& boardPath)
    {
        auto tracks = enginetest::DecodeFrameNumbers(Host(boardPath), 2);
        return tracks.empty() ? std::vector<long> {} : tracks[0];
    }

    unsigned char m_buffer[DVR_MSG_SIZE] = {};
    std::vector<int> m_handled;
};

TEST_F(RecordingTest, ContinuousFilesFollowEachOtherWithNoFrameLostOrDoubled)
{
    // A length off the key-frame grid (1 s) and off whole frames (15/s).
    g_DvrCfg.infSec = 1300;
    StartRecorder();
    ASSERT_TRUE(LoopUntilListed(FILEMAN_INF, 4, 15000));
    DvrStop(hDvr, ZVDVR_STOP_WAIT_ALL);
    std::vector<std::string> files = Completed(FILEMAN_INF);
    ASSERT_GE(files.size(), 4u);
    long previous = -1;
    std::uint64_t listed = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(file.substr(file.size() - 7), "_I2.avi");
        EXPECT_FALSE(Exists(file.substr(0, file.size() - 3) + "tmp"));
        enginetest::FileInfo info = enginetest::ProbeFile(Host(file));
        ASSERT_TRUE(info.ok);
        ASSERT_EQ(info.streams.size(), 2u);  // both cameras, no sound
        std::vector<long> frames = FrontFrames(file);
        ASSERT_FALSE(frames.empty()) << "plays to its end";
        if (previous >= 0) {
            EXPECT_EQ(frames.front(), previous + 1) << "continues the file before";
        }
        for (std::size_t i = 1; i < frames.size(); ++i)
            ASSERT_EQ(frames[i], frames[i - 1] + 1);
        // Cut at its nominal time, to the frame (the last file ends at the
        // stop).
        if (file != files.back()) {
            EXPECT_GE(frames.size(), 19u);
            EXPECT_LE(frames.size(), 20u);
        }
        previous = frames.back();
        struct stat st {};
        ASSERT_EQ(stat(Host(file).c_str(), &st), 0);
        listed += static_cast<std::uint64_t>(st.st_blocks) * 512;
    }
    FileManLock();
    EXPECT_EQ(pDvrFileman->kinds[FILEMAN_INF].curSize, listed) << "every file is counted with its size";
    FileManUnlock();
}

TEST_F(RecordingTest, AnEventDuringContinuousRecordingKeepsItsPreEventTime)
{
    StartRecorder();
    Loop(3500);  // the pre-event buffer fills
    auto before = std::chrono::steady_clock::now();
    Post(DVR_EVENT);
    EXPECT_EQ(BboxAppGetSubStatus(), BB_EVT);
    EXPECT_EQ(g_pBbAppInst->osdStatus, 3);
    Post(DVR_EVENT);  // a second impact during the event is ignored
    ASSERT_TRUE(LoopUntilListed(FILEMAN_EVT, 1, 10000));
    auto after = std::chrono::steady_clock::now();
    std::vector<std::string> events = Completed(FILEMAN_EVT);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].substr(events[0].size() - 7), "_E2.avi");
    std::vector<long> frames = FrontFrames(events[0]);
    // 2 s before the event and 1 s after it, to within a key-frame interval.
    double seconds = static_cast<double>(frames.size()) / 15.0;
    EXPECT_GE(seconds, 2.0) << "the pre-event time is in the file";
    EXPECT_LE(seconds, 4.2);
    EXPECT_LT(std::chrono::duration<double>(after - before).count(), 8.0);
    // The completion returns the status to continuous recording.
    EXPECT_EQ(BboxAppGetSubStatus(), BB_INF);
    EXPECT_EQ(g_pBbAppInst->osdStatus, 2);
    // Continuous files went on meanwhile.
    EXPECT_GE(Completed(FILEMAN_INF).size(), 3u);
}

// On a fresh card: the storage manager makes the manual folder as it makes
// the others.
TEST_F(RecordingTest, ManualRecordingGoesToTheManualFolder)
{
    StartRecorder();
    Loop(1500);
    Post(DVR_USER_REC_START);
    EXPECT_EQ(BboxAppGetSubStatus(), BB_EVT);
    Loop(1500);
    Post(DVR_USER_REC_STOP);
    ASSERT_TRUE(LoopUntilListed(FILEMAN_USR, 1, 8000));
    std::string manual = Files(FILEMAN_USR)[0];
    EXPECT_EQ(manual.substr(0, 16), "/mnt/mmc/MANUAL/");
    EXPECT_EQ(manual.substr(manual.size() - 7), "_A2.avi");
    std::vector<long> frames = FrontFrames(manual);
    EXPECT_GE(frames.size(), 15u);
    EXPECT_EQ(BboxAppGetSubStatus(), BB_INF) << "the manual file's completion ends the manual state";
}

// A manual file that cannot be named (its folder taken by a file) puts the
// status back: the next impact still makes its event file.
TEST_F(RecordingTest, AManualRecordingThatCannotStartLeavesTheCameraReacting)
{
    StartRecorder();
    std::filesystem::remove_all(Host("/mnt/mmc/MANUAL"));
    { std::ofstream(Host("/mnt/mmc/MANUAL")) << "x"; }
    Loop(1200);
    Post(DVR_USER_REC_START);
    for (int waited = 0; waited < 8000 && BboxAppGetSubStatus() == BB_EVT; waited += 100)
        Loop(100);
    EXPECT_EQ(BboxAppGetSubStatus(), BB_INF);
    EXPECT_TRUE(Files(FILEMAN_USR).empty());
    Post(DVR_EVENT);
    EXPECT_EQ(BboxAppGetSubStatus(), BB_EVT);
    ASSERT_TRUE(LoopUntilListed(FILEMAN_EVT, 1, 10000));
    EXPECT_EQ(BboxAppGetSubStatus(), BB_INF);
}

TEST_F(RecordingTest, ParkingStopsContinuousFilesAndRecordsParkingFiles)
{
    StartRecorder();
    ASSERT_TRUE(LoopUntilListed(FILEMAN_INF, 1, 8000));
    Post(DVR_GSENSOR_MOVEMENT_IN);
    EXPECT_EQ(g_pBbAppInst->dvrMode, 2);
    EXPECT_EQ(BboxAppGetStatus(), BB_RDY);
    Loop(1500);  // the continuous file open at the switch completes
    std::size_t continuous = Files(FILEMAN_INF).size();
    Post(DVR_PARK_START);
    EXPECT_TRUE(BboxAppisParkingMode());
    EXPECT_EQ(g_pBbAppInst->osdStatus, 5);
    Loop(2000);
    Post(DVR_PARK_STOP);
    EXPECT_EQ(BboxAppGetSubStatus(), BB_RDY);
    ASSERT_TRUE(LoopUntilListed(FILEMAN_PARK, 1, 8000));
    std::string parking = Completed(FILEMAN_PARK)[0];
    EXPECT_EQ(parking.substr(parking.size() - 7), "_M2.avi");
    EXPECT_GE(FrontFrames(parking).size(), 15u);
    EXPECT_EQ(Files(FILEMAN_INF).size(), continuous) << "no continuous file while parked";

    Post(DVR_GSENSOR_MOVEMENT_OUT);
    EXPECT_EQ(g_pBbAppInst->dvrMode, 1);
    EXPECT_EQ(BboxAppGetStatus(), BB_INF);
    ASSERT_TRUE(LoopUntilListed(FILEMAN_INF, continuous + 2, 8000)) << "continuous files again";
}

TEST_F(RecordingTest, AnUnpluggedCameraStopsTheEngineOnceAndTheRecorderEndsForAQuietRestart)
{
    StartRecorder(true);  // the board's cameras
    ASSERT_TRUE(LoopUntilListed(FILEMAN_INF, 1, 10000));
    SimCameraSetPlugged(SIM_CAMERA_REAR, false);
    Loop(5000);
    SimCameraSetPlugged(SIM_CAMERA_REAR, true);
    int stops = 0, exits = 0;
    for (int id : m_handled) {
        stops += id == DVR_STOP_DIRECT;
        exits += id == DVR_EXIT;
    }
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(brun, 0) << "the daemon ends; the board starts it again";
    EXPECT_EQ(g_pBbAppInst->silentRestart, 1) << "without the start-up sounds";
    EXPECT_STREQ(dvr_last_error, "internal stop");
    EXPECT_EQ(DvrIsRunning(), 0);
    // What was recorded until then is complete.
    for (const std::string& file : Files(FILEMAN_INF)) {
        SCOPED_TRACE(file);
        EXPECT_EQ(file.substr(file.size() - 4), ".avi");
        EXPECT_TRUE(enginetest::ProbeFile(Host(file)).ok);
    }
}

TEST_F(RecordingTest, ACardPulledWhileRecordingWarnsAndRecordingResumesWhenItReturns)
{
    StartRecorder();
    ASSERT_TRUE(LoopUntilListed(FILEMAN_INF, 1, 8000));
    std::string open = std::string(g_LastMakeFile);  // the file being written
    ASSERT_FALSE(open.empty());
    // The card leaves: the monitor's notice stops the engine at once.
    board_umount2("/mnt/mmc", MNT_DETACH);
    SimCardRemove();
    Post(DVR_STOP_DIRECT);
    EXPECT_EQ(DvrIsRunning(), 0);
    EXPECT_TRUE(BboxAppisMediaRemoved()) << "the file open at the stop could not be completed";
    // The loop's check posts the warning while the card is away.
    static long now = 0;
    DVRSetmsTimeSource([] { return now; });
    now = 1000;
    BboxAppCheckError(16);
    now = 5500;
    BboxAppCheckError(16);
    DVRSetmsTimeSource(nullptr);
    m_handled.clear();
    Loop(200);
    EXPECT_EQ(m_handled, std::vector<int> {DVR_PCM_WARNING_SD_REMOVED});

    SimCardInsert();
    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
    std::size_t before = Completed(FILEMAN_INF).size();
    Post(DVR_SD_INSERTED);
    EXPECT_EQ(brun, 1);
    EXPECT_FALSE(BboxAppisMediaRemoved());
    EXPECT_NE(pDvrFileman, nullptr);
    Post(DVR_START);
    EXPECT_EQ(DvrIsRunning(), 1);
    ASSERT_TRUE(LoopUntilListed(FILEMAN_INF, before + 2, 10000)) << "recording goes on";
    // The file that could not be completed while the card was away was
    // completed when it came back.
    std::string completed = open.substr(0, open.size() - 3) + "avi";
    bool found = false;
    for (const std::string& file : Files(FILEMAN_INF))
        found = found || file.find(completed) != std::string::npos;
    EXPECT_TRUE(found) << completed;
}

TEST_F(RecordingTest, OnASmallCardTheOldestFilesGoAndRecordingNeverStops)
{
    // A card just above the reserve: NORMAL gets 60 % of what is left.
    SimCardSetCapacity(220200960ull + 200ull * 1024);
    g_DvrCfg.infSec = 500;
    StartRecorder();
    std::uint64_t limit = pDvrFileman->kinds[FILEMAN_INF].limit;
    ASSERT_GT(limit, 0u);
    ASSERT_TRUE(LoopUntilListed(FILEMAN_INF, 1, 8000));
    std::string oldest = Completed(FILEMAN_INF)[0];
    for (int waited = 0; waited < 30000 && Exists(oldest); waited += 200)
        Loop(200);
    EXPECT_FALSE(Exists(oldest)) << "the oldest file went first";
    std::vector<std::string> kept = Completed(FILEMAN_INF);
    ASSERT_FALSE(kept.empty());
    EXPECT_GT(kept.front(), oldest);
    Loop(2000);
    std::vector<std::string> later = Completed(FILEMAN_INF);
    ASSERT_FALSE(later.empty());
    EXPECT_GT(later.back(), kept.back()) << "new files keep coming";
    EXPECT_EQ(brun, 1) << "no storage error";
    for (int id : m_handled)
        EXPECT_NE(id, DVR_FILEMAN_ERROR);
    FileManLock();
    EXPECT_LE(pDvrFileman->kinds[FILEMAN_INF].curSize, limit + 400000) << "within one file of the share";
    FileManUnlock();
}

}  // namespace
