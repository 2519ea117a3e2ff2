// The host at the other end of the board's link: the recorder's transfers
// arrive whole, broken-off ones are kept as partial, and names from the
// network stay inside the host's folder.
#include "board.h"
#include "dvr_transfer.h"
#include "link_peer.h"
#include "registry.h"
#include "sim_log.h"
#include "temp_board.h"
#include "zvbbipc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

const unsigned long long kLimit = 1 << 20;

// One sender speaking the recorder's format: the header, then the bytes.
class Sender {
public:
    explicit Sender(const std::string& path)
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in host {};
        host.sin_family = AF_INET;
        host.sin_port = htons(DVR_TRANSFER_PORT);
        inet_pton(AF_INET, board_link_peer_address(), &host.sin_addr);
        m_connected = connect(m_socket, reinterpret_cast<sockaddr*>(&host), sizeof host) == 0;
        std::string header = path;
        header.resize(DVR_TRANSFER_HEADER_SIZE, '\0');
        send(header);
    }
    ~Sender() { close(m_socket); }
    bool connected() const { return m_connected; }
    // Errors are left to the receiving end: a host that hangs up on an
    // over-long file makes the rest fail.
    void send(const std::string& data)
    {
        for (size_t at = 0; at < data.size();) {
            ssize_t sent = ::send(m_socket, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (sent <= 0)
                return;
            at += static_cast<size_t>(sent);
        }
    }
    // Goes away as a dropped link does: a reset, not an orderly close.
    void reset()
    {
        linger hard {1, 0};
        setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(m_socket);
        m_socket = -1;
    }

private:
    int m_socket = -1;
    bool m_connected = false;
};

class LinkPeerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, nullptr), 0);
        LinkPeerOptions options;
        options.maxFileBytes = kLimit;
        options.idleTimeoutMs = 300;
        RegisterLinkPeer(m_registry, options);
        ASSERT_TRUE(m_registry.start());
    }
    void TearDown() override
    {
        m_registry.stop();
        board_umount2("/mnt/mmc", 0);
        ZVBBIpcRemoveAll();
    }

    SimCommandResult Run(const std::string& line) { return m_registry.run(SimSplitWords(line)); }
    // The listing reads `expected` within 10 s.
    void ExpectListed(const std::string& expected)
    {
        std::string text;
        for (int i = 0; i < 1000 && (text = Run("link").text) != expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(text, expected);
    }
    // A file of the board's card.
    std::string CardFile(const std::string& name, const std::string& content)
    {
        std::string path = "/mnt/mmc/subrec/" + name;
        zvtest::WriteFile(m_root.host(path), content);
        return path;
    }

    zvtest::TempBoardRoot m_root;
    SimRegistryImpl m_registry;
};

std::string Pattern(size_t size)
{
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>(i * 7 + i / 251);
    return content;
}

TEST_F(LinkPeerTest, TheRecordersTransferArrivesWholeAndIsListed)
{
    EXPECT_EQ(Run("link").text, "");
    std::string content = Pattern(1000000);
    std::string path = CardFile("20140307_081500.avi", content);
    ASSERT_EQ(DVRTransfertoHost(path.c_str(), static_cast<int>(content.size())), 0);
    ExpectListed("20140307_081500.avi 1000000 complete\n");
    EXPECT_TRUE(zvtest::ReadFile(SimLinkFolder() + "/received/20140307_081500.avi") == content);
    EXPECT_FALSE(Run("link all").ok);
}

TEST_F(LinkPeerTest, ASenderThatGoesAwayMidFileLeavesAPartialFile)
{
    std::string content = Pattern(1000);
    std::string onCard = CardFile("a.avi", content);
    {
        // Closed in order, but short of the file still on the card: the
        // recorder was killed in the middle.
        Sender sender(onCard);
        ASSERT_TRUE(sender.connected());
        sender.send(content.substr(0, 400));
    }
    ExpectListed("a.avi 400 partial\n");
    {
        // The link drops: a reset once the host has the first 300 bytes.
        Sender sender("/tmp/b.avi");
        sender.send(std::string(300, 'b'));
        std::string incoming = SimLinkFolder() + "/incoming/b.avi";
        std::error_code error;
        for (int i = 0; i < 500 && fs::file_size(incoming, error) != 300; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sender.reset();
    }
    ExpectListed("a.avi 400 partial\nb.avi 300 partial\n");
    {
        Sender sender("/tmp/c.avi");
        sender.send(std::string(kLimit + 10, 'c'));
    }
    ExpectListed("a.avi 400 partial\nb.avi 300 partial\nc.avi 1048576 partial\n");
    {
        // A sender that stays connected and says nothing more.
        Sender sender("/tmp/d.avi");
        sender.send("dddd");
        ExpectListed("a.avi 400 partial\nb.avi 300 partial\nc.avi 1048576 partial\nd.avi 4 partial\n");
    }
    {
        // Sent again in full, the file replaces its partial copy.
        Sender sender(onCard);
        sender.send(content);
    }
    ExpectListed("a.avi 1000 complete\nb.avi 300 partial\nc.avi 1048576 partial\nd.avi 4 partial\n");
    EXPECT_TRUE(zvtest::ReadFile(SimLinkFolder() + "/received/a.avi") == content);
    EXPECT_TRUE(fs::is_empty(SimLinkFolder() + "/incoming"));
}

TEST_F(LinkPeerTest, NamesFromTheNetworkStayInsideTheFolder)
{
    // Refused: nothing to name the file by.
    for (const char* path : {"", "/mnt/mmc/subrec/"}) {
        Sender sender(path);
        sender.send("nameless");
    }
    const struct {
        const char* sent;
        const char* kept;
    } cases[] = {
        {"../../x", "x"},
        {"/mnt/mmc/../../../etc/passwd", "passwd"},
        {"..", "_."},
        {".hidden", "_hidden"},
        {"/mnt/mmc/a b\nc\\d", "a_b_c_d"},
    };
    for (const auto& c : cases) {
        Sender sender(c.sent);
        sender.send(c.kept);
    }
    ExpectListed("_. 2 complete\n_hidden 7 complete\na_b_c_d 7 complete\npasswd 6 complete\nx 1 complete\n");
    for (const auto& c : cases)
        EXPECT_EQ(zvtest::ReadFile(SimLinkFolder() + "/received/" + c.kept), c.kept) << c.sent;
    for (const char* outside : {"/x", "/.sim/x", "/.sim/link/x", "/etc/passwd"})
        EXPECT_FALSE(fs::exists(m_root.path() + outside)) << outside;
}


std::mutex g_logMutex;
std::string g_log;

// ".sim/link" made a link to a host folder: the host keeps nothing there,
// and says so.
TEST(LinkPeerFolder, ALinkedFolderLeadsNoTransferOutOfTheRoot)
{
    zvtest::TempBoardRoot outside;
    zvtest::TempBoardRoot root;
    fs::create_directories(root.host("/.sim"));
    fs::create_directory_symlink(outside.path(), root.host("/.sim/link"));
    SimLogCapture([](const std::string& line) {
        std::lock_guard<std::mutex> hold(g_logMutex);
        g_log += line + "\n";
    });
    SimRegistryImpl registry;
    RegisterLinkPeer(registry, LinkPeerOptions());
    ASSERT_TRUE(registry.start());
    {
        Sender sender("/mnt/mmc/subrec/a.avi");
        EXPECT_TRUE(sender.connected());
        sender.send("sub-recording");
    }
    auto logged = [] {
        std::lock_guard<std::mutex> hold(g_logMutex);
        return g_log.find("link: received a.avi") != std::string::npos || g_log.find("link: cannot store a.avi") != std::string::npos;
    };
    for (int i = 0; i < 1000 && !logged(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    registry.stop();
    SimLogCapture(nullptr);
    EXPECT_TRUE(logged()) << g_log;
    for (const auto& entry : fs::recursive_directory_iterator(outside.path())) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(name != "a.avi" && name != "incoming" && name != "received" && name != "partial") << entry.path();
    }
    EXPECT_TRUE(fs::is_symlink(root.host("/.sim/link")));
    ZVBBIpcRemoveAll();
}

}  // namespace
