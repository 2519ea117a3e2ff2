// The USB camera module on the simulated board: firmware offered through
// its extension unit and the new version read back, images that are not
// offered, a module that fails in the middle of a download, and finding
// its device nodes.
#include "board.h"
#include "board_uvc.h"
#include "dev_models.h"
#include "dvr_config.h"
#include "dvr_orb_update.h"
#include "sim_device.h"
#include "sim_state.h"
#include "temp_board.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Fixture for the camera module tests. SetUp gives each test a present simulated module at
// firmware 1.2.3 and the board's /root folder. TearDown registers a plain simulated UVC device
// behind /dev/video* again, which undoes a replacement such as the FailingModule a test may
// register.
class Orb : public testing::Test {
protected:
    void SetUp() override
    {
        SimUvcConfigure(true, "/dev/video1", "/dev/video9");
        // 0x010203 prints as 1.2.3. After one download the simulator reports 0x010204, so the
        // first test can see the version read back as 1.2.4.
        SimUvcSetFirmwareVersion(0x010203);
        fs::create_directories(m_root.host("/root"));
    }
    void TearDown() override { SimRegisterDevice("/dev/video*", SimMakeUvcDevice()); }
    // An image of `size` bytes of a pattern at `boardPath`.
    void Image(const std::string& boardPath, size_t size)
    {
        // The pattern keeps the image from being all zero. Each byte is the low 8 bits of i*7+3:
        // byte 0 is 3, byte 1 is 10, and byte 37 is 262, which keeps 6.
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + 3);
        zvtest::WriteFile(m_root.host(boardPath), bytes);
    }
    bool Exists(const std::string& boardPath) { return fs::exists(m_root.host(boardPath)); }
    // Runs one DevUpdateViaUSB call on /dev/video1 with stdout captured, so a test can search
    // m_printed for the messages of that call only. Each call replaces m_printed.
    int Run(int op, void* argument)
    {
        testing::internal::CaptureStdout();
        int result = DevUpdateViaUSB("/dev/video1", op, 0, argument);
        m_printed = testing::internal::GetCapturedStdout();
        return result;
    }
    zvtest::TempBoardRoot m_root;
    std::string m_printed;
};

TEST_F(Orb, AnImageIsTakenOnceAndTheNewVersionReadBack)
{
    Image("/root/COMMON_AP_ORB.bin", 3000);  // not a whole number of blocks
    // The size printed is the file's 3000 bytes, but the transfer total is 3008. The last partial
    // block goes out at full length.
    ASSERT_EQ(Run(ORB_OP_FIRMWARE_DOWNLOAD, const_cast<char*>("/root/COMMON_AP_ORB.bin")), 1) << m_printed;
    EXPECT_EQ(SimUvcDownloads(), 1);
    EXPECT_EQ(SimUvcFirmwareVersion(), 0x010204u);
    // A successful download deletes the image. The second call therefore finds nothing, returns 0
    // and leaves the download count at 1.
    EXPECT_FALSE(Exists("/root/COMMON_AP_ORB.bin")) << "an image is offered once";
    EXPECT_NE(m_printed.find("size = 3000"), std::string::npos) << m_printed;
    EXPECT_NE(m_printed.find("total transfer: 3008"), std::string::npos);
    EXPECT_NE(m_printed.find("ORB reboot success !!"), std::string::npos);
    EXPECT_NE(m_printed.find("ORB FIRMWARE VERSION : 1.2.4"), std::string::npos);
    EXPECT_EQ(Run(ORB_OP_FIRMWARE_DOWNLOAD, const_cast<char*>("/root/COMMON_AP_ORB.bin")), 0) << "nothing left";
    EXPECT_EQ(SimUvcDownloads(), 1);
}

// Three images are refused: 100 bytes, one byte over ORB_IMAGE_MAX, and a directory with the
// image's name. Each call returns 0, the path stays in place, nothing is downloaded and the
// version stays 1.2.3.
TEST_F(Orb, ImagesTooShortOrTooLargeAreNotOfferedAndStay)
{
    Image("/root/COMMON_AP_ORB.bin", 100);
    EXPECT_EQ(Run(ORB_OP_FIRMWARE_DOWNLOAD, const_cast<char*>("/root/COMMON_AP_ORB.bin")), 0);
    EXPECT_NE(m_printed.find("is no camera firmware"), std::string::npos) << m_printed;
    EXPECT_TRUE(Exists("/root/COMMON_AP_ORB.bin"));
    Image("/root/COMMON_AP_ORB.bin", 0);
    // resize_file reaches the over-limit size without the test writing that many pattern bytes.
    fs::resize_file(m_root.host("/root/COMMON_AP_ORB.bin"), ORB_IMAGE_MAX + 1);
    EXPECT_EQ(Run(ORB_OP_FIRMWARE_DOWNLOAD, const_cast<char*>("/root/COMMON_AP_ORB.bin")), 0);
    EXPECT_TRUE(Exists("/root/COMMON_AP_ORB.bin"));
    fs::remove(m_root.host("/root/COMMON_AP_ORB.bin"));
    fs::create_directories(m_root.host("/root/COMMON_AP_ORB.bin"));  // a folder of that name
    EXPECT_EQ(Run(ORB_OP_FIRMWARE_DOWNLOAD, const_cast<char*>("/root/COMMON_AP_ORB.bin")), 0);
    EXPECT_EQ(SimUvcDownloads(), 0);
    EXPECT_EQ(SimUvcFirmwareVersion(), 0x010203u);
}

// The module stops answering after a few blocks.
class FailingModule : public SimDevice {
public:
    // Passes open, close and ioctl through to a real simulated module of its own. Only
    // BOARD_UVCIOC_CTRL_SET is counted, and it fails with EIO once the allowed number of sets is
    // used up.
    explicit FailingModule(int goodSets) : m_left(goodSets) {}
    int open(const std::string& path, int flags) override { return m_real->open(path, flags); }
    void close(int fd) override { m_real->close(fd); }
    int ioctl(int fd, unsigned long request, void* argument) override
    {
        // The post-decrement tests the old count. With 12, calls one to twelve see 12 down to 1
        // and pass. The thirteenth sees 0 and fails, and every later set fails too, because m_left
        // keeps dropping below zero.
        if (request == BOARD_UVCIOC_CTRL_SET && m_left-- <= 0) {
            errno = EIO;
            return -1;
        }
        return m_real->ioctl(fd, request, argument);
    }

private:
    std::shared_ptr<SimDevice> m_real = SimMakeUvcDevice();
    int m_left;
};

TEST_F(Orb, AModuleThatFailsMidwayKeepsTheImageForTheNextStart)
{
    // Every /dev/video* open now reaches the failing module until TearDown. After its 12 good sets
    // the log shows a transfer total of 640 and " >> fail ". The image on /mnt/mmc stays in place
    // for a later attempt.
    SimRegisterDevice("/dev/video*", std::make_shared<FailingModule>(12));
    Image("/mnt/mmc/COMMON_AP_ORB.bin", 5000);
    EXPECT_EQ(Run(ORB_OP_FIRMWARE_DOWNLOAD, const_cast<char*>("/mnt/mmc/COMMON_AP_ORB.bin")), 0);
    EXPECT_NE(m_printed.find(" >> fail \n"), std::string::npos) << m_printed;
    EXPECT_NE(m_printed.find("total transfer: 640"), std::string::npos) << m_printed;
    EXPECT_TRUE(Exists("/mnt/mmc/COMMON_AP_ORB.bin"));
    EXPECT_EQ(SimUvcDownloads(), 0);
    EXPECT_EQ(SimUvcFirmwareVersion(), 0x010203u);
}

TEST_F(Orb, VersionAndOtherControls)
{
    SimUvcSetFirmwareVersion(0x0A0B0C);
    unsigned char version[3] = {};
    // The version control fills three bytes, one per part. 0x0A0B0C gives 10, 11 and 12.
    EXPECT_EQ(Run(ORB_OP_FIRMWARE_VERSION, version), 1);
    EXPECT_EQ(version[0], 10);
    EXPECT_EQ(version[1], 11);
    EXPECT_EQ(version[2], 12);
    EXPECT_NE(m_printed.find("ORB FIRMWARE VERSION : 10.11.12"), std::string::npos);
    // A null argument still returns 1; the call only prints that the parameter is missing.
    EXPECT_EQ(Run(ORB_OP_FIRMWARE_VERSION, nullptr), 1);
    EXPECT_NE(m_printed.find("FirmwareInfo Parameter is NULL!!"), std::string::npos);
    unsigned char motion[4] = {1, 0, 2, 127};
    EXPECT_EQ(Run(11, motion), 1);
    testing::internal::CaptureStdout();
    // /dev/video5 cannot be opened on this board, so the call returns 0 and prints the open error.
    EXPECT_EQ(DevUpdateViaUSB("/dev/video5", ORB_OP_FIRMWARE_VERSION, 0, version), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("error: open /dev/video5"), std::string::npos);
}

TEST_F(Orb, TheModuleIsWaitedFor)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(OrbConnectWait("/dev/video1"), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ORB Connected"), std::string::npos);
}

TEST(OrbDeviceNodes, MissingNodesAreFoundInTheirOrder)
{
    struct Case {
        const char* name;
        std::vector<int> nodes;  // /dev/videoN that exist
        const char* preview;     // after
        const char* stream;
        int result;
    };
    // The nodes that exist decide the outcome. When only one configured node is missing, it takes
    // the highest other node: 15 from {1, 13, 15}, or 13 from {9, 12, 13}. When both are missing,
    // the lower node becomes the preview and the higher the stream, and a single node serves as
    // both. If nothing usable is found ({2, 255}), the result is 0 and both paths stay as
    // configured.
    const Case cases[] = {
        {"both configured present", {1, 9, 12, 13}, "/dev/video9", "/dev/video1", 1},
        {"preview missing", {1, 13, 15}, "/dev/video15", "/dev/video1", 1},
        {"stream missing", {9, 12, 13}, "/dev/video9", "/dev/video13", 1},
        {"both missing, 12 and 13", {12, 13}, "/dev/video12", "/dev/video13", 1},
        {"both missing, lower goes to the preview", {13, 15}, "/dev/video13", "/dev/video15", 1},
        {"both missing, one node", {16}, "/dev/video16", "/dev/video16", 1},
        {"nothing found", {2, 255}, "/dev/video9", "/dev/video1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh root, so nodes created by earlier cases are gone.
        zvtest::TempBoardRoot root;
        for (int n : c.nodes)
            zvtest::WriteFile(root.host("/dev/video" + std::to_string(n)), "");
        char preview[DVR_CFG_PATH_TEXT] = "/dev/video9";
        char stream[DVR_CFG_PATH_TEXT] = "/dev/video1";
        DvrMediaParam media{};
        // Channel 1 holds the same starting paths. This lets each case check that the caller's
        // buffers and the media parameters are updated alike.
        std::snprintf(media.channel[1].device, sizeof media.channel[1].device, "%s", stream);
        std::snprintf(media.channel[1].uvcPreviewDevice, sizeof media.channel[1].uvcPreviewDevice, "%s", preview);
        EXPECT_EQ(OrbGetDeviceNum(preview, stream, &media), c.result);
        EXPECT_STREQ(preview, c.preview);
        EXPECT_STREQ(stream, c.stream);
        EXPECT_STREQ(media.channel[1].device, c.stream);
        EXPECT_STREQ(media.channel[1].uvcPreviewDevice, c.preview);
    }
}

}  // namespace
