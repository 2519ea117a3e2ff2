// Sub-recording transfer to the link peer, against a listener on the
// board's own loopback address.
#include "card_fixture.h"

#include "dvr_transfer.h"
#include "fileman_names.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace {

using cardtest::CardTest;

// Accepts connections on the link peer's port and keeps what each sends.
class Peer {
public:
    // `hangUpAfter` > 0: closes each connection after reading that many bytes.
    explicit Peer(std::size_t hangUpAfter = 0) : m_hangUpAfter(hangUpAfter)
    {
        // Listens on the transfer port at the board's link peer address, so the code under test
        // reaches this listener.
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        // SO_REUSEADDR lets later Peers in the same test, such as `rude` and then `peer`, bind the
        // same port again after an earlier one closed.
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(DVR_TRANSFER_PORT);
        inet_pton(AF_INET, board_link_peer_address(), &address.sin_addr);
        // If bind or listen fails, m_ok stays false and no thread is started.
        m_ok = bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(m_socket, 4) == 0;
        if (m_ok)
            m_thread = std::thread([this] { Run(); });
    }
    ~Peer()
    {
        // Shutting down the listening socket makes the blocked accept in Run return an error, so
        // the thread ends and the join below can finish.
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
        if (m_thread.joinable())
            m_thread.join();
    }
    bool ok() const { return m_ok; }
    // Waits for `count` finished connections and returns what they sent.
    std::vector<std::string> Received(std::size_t count)
    {
        // Polls up to 500 times at 10 ms, about 5 s, then returns what it has, which may be fewer
        // than `count`.
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_received.size() >= count)
                    return m_received;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> hold(m_lock);
        return m_received;
    }

private:
    void Run()
    {
        for (;;) {
            // Serves one connection at a time; the next one waits in the backlog of 4.
            int connection = accept(m_socket, nullptr, nullptr);
            if (connection < 0)
                return;
            std::string data;
            char buffer[65536];
            for (;;) {
                ssize_t got = recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                data.append(buffer, static_cast<std::size_t>(got));
                // Checked after the append, so up to one buffer of 65536 bytes more than
                // `hangUpAfter` may be kept.
                if (m_hangUpAfter && data.size() >= m_hangUpAfter)
                    break;
            }
            // Closed before it is recorded, so each entry stands for a finished connection.
            close(connection);
            std::lock_guard<std::mutex> hold(m_lock);
            m_received.push_back(data);
        }
    }

    std::size_t m_hangUpAfter;
    int m_socket = -1;
    bool m_ok = false;
    std::thread m_thread;
    // Guards m_received between the Run thread and Received.
    std::mutex m_lock;
    std::vector<std::string> m_received;
};

class TransferTest : public CardTest {
protected:
    void TearDown() override
    {
        // Stops the transfer thread before the card fixture's teardown.
        DVRTransferStop();
        CardTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& content)
    {
        // A board path in the sub-recording folder; Host maps it to the file written here.
        std::string path = std::string(kSubRecFolder) + "/" + name;
        std::ofstream(Host(path), std::ios::binary) << content;
        return path;
    }
    bool WaitGone(const std::string& path)
    {
        // Waits up to about 5 s for the file to be deleted.
        for (int i = 0; i < 500 && Exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !Exists(path);
    }
};

TEST_F(TransferTest, TheAddressIsALoopbackAddressOfTheBoardsOwn)
{
    std::string mine = board_link_peer_address();
    // Must start with "127." but not with "127.0.".
    EXPECT_EQ(mine.rfind("127.", 0), 0u);
    EXPECT_NE(mine.rfind("127.0.", 0), 0u);
    // Another root gives another address, and selecting m_root again brings this one back.
    zvtest::TempBoardRoot other;
    EXPECT_NE(std::string(board_link_peer_address()), mine);
    m_root.select();
    EXPECT_EQ(std::string(board_link_peer_address()), mine);
}

TEST_F(TransferTest, AFinishedSubRecordingIsSentWithItsHeaderAndThenDeleted)
{
    Peer peer;
    ASSERT_TRUE(peer.ok());
    // Removing the folder makes DVRTransferStart create it.
    std::filesystem::remove_all(Host(kSubRecFolder));
    ASSERT_EQ(DVRTransferStart(), 0);
    EXPECT_TRUE(Exists(kSubRecFolder)) << "the folder is made at start";
    std::string content(1000000, '\0');
    // Bytes of i*7 mod 256 make misplaced or dropped bytes show up in the comparison.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    std::string path = Write("20140307_081500.avi", content);
    EXPECT_EQ(SUBRecDoneCallback(nullptr, path.c_str()), 1);
    std::vector<std::string> received = peer.Received(1);
    ASSERT_EQ(received.size(), 1u);
    // One header of DVR_TRANSFER_HEADER_SIZE bytes followed by the 1000000 content bytes.
    ASSERT_EQ(received[0].size(), DVR_TRANSFER_HEADER_SIZE + content.size());
    // c_str() stops at the first NUL, so only the header's path is compared.
    EXPECT_EQ(std::string(received[0].c_str()), path) << "the header holds the local path";
    // The rest of the header after the path is zero-filled.
    EXPECT_EQ(received[0].substr(path.size(), DVR_TRANSFER_HEADER_SIZE - path.size()),
        std::string(DVR_TRANSFER_HEADER_SIZE - path.size(), '\0'));
    EXPECT_TRUE(received[0].substr(DVR_TRANSFER_HEADER_SIZE) == content);
    EXPECT_TRUE(WaitGone(path));
}

TEST_F(TransferTest, AFailedTransferLeavesTheFileAndTheThreadGoesOn)
{
    ASSERT_EQ(DVRTransferStart(), 0);
    std::string refused = Write("20140307_081500.avi", std::string(5000, 'r'));
    // The direct send fails with -1 while no peer listens.
    EXPECT_EQ(DVRTransfertoHost(refused.c_str(), 5000), -1) << "nobody listens";
    ASSERT_EQ(SUBRecDoneCallback(nullptr, refused.c_str()), 1);
    EXPECT_EQ(DVRTransferQueueFile(refused.c_str(), 0), 1);  // a size the thread drops
    // No event tells when the thread has tried: give it ample time while no
    // peer listens (it polls its queue every 100 ms).
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // A peer that hangs up in the middle of a large file.
    std::string cut = Write("20140307_081600.avi", std::string(8 << 20, 'c'));
    {
        // The peer closes after 1000 of the 8388608 bytes, so the send fails and the file is kept.
        Peer rude(1000);
        ASSERT_TRUE(rude.ok());
        EXPECT_EQ(DVRTransfertoHost(cut.c_str(), 8 << 20), -1);
    }
    EXPECT_TRUE(Exists(cut));
    // The thread still serves the next file once a peer listens.
    Peer peer;
    ASSERT_TRUE(peer.ok());
    std::string next = Write("20140307_081700.avi", "next");
    // The file is handed to the thread again, and deletion shows that it was sent.
    ASSERT_EQ(SUBRecDoneCallback(nullptr, next.c_str()), 1);
    EXPECT_TRUE(WaitGone(next));
    // The file refused earlier is still on the card.
    EXPECT_TRUE(Exists(refused)) << "nothing retries a failed transfer";
}

}  // namespace
