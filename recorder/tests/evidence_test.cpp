// The evidence chain: what verification reports for each kind of tampering,
// how a power cut inside an append is healed, and the recorder's hooks
// (completion, recycling) writing the chain through the worker.
#include "card_fixture.h"

#include "evidence_chain.h"
#include "fileman_chain.h"
#include "fileman_names.h"

#include "temp_board.h"

#include <sodium.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using evidence::ChainTail;
using evidence::VerifyResult;
using cardtest::Ticker;

using zvtest::ReadFile;
using zvtest::WriteFile;

// A copied card in a temporary folder, its chain written with a key of
// the test's own.
class ChainCard : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(m_public, m_secret);
        char folder[] = "/tmp/zvchainXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_card = folder;
    }
    void TearDown() override { fs::remove_all(m_card); }

public:
    std::string Path(const std::string& name) const { return m_card + "/" + name; }
    std::string Chain() const { return Path(evidence::kChainName); }
    // A recording the camera completed: written, then its entry appended.
    void Record(const std::string& name, const std::string& bytes)
    {
        WriteFile(Path(name), bytes);
        Add(name);
    }
    void Add(const std::string& name)
    {
        std::string hash;
        std::uint64_t size = 0;
        ASSERT_TRUE(evidence::HashFile(Path(name), &hash, &size));
        Append("add", name, size, hash);
    }
    void Recycle(const std::string& name)
    {
        fs::remove(Path(name));
        Append("del", name, 0, evidence::ZeroHash());
    }
    void Append(const std::string& op, const std::string& name, std::uint64_t size, const std::string& hash)
    {
        fs::create_directories(Path(evidence::kChainFolder));
        ChainTail tail = evidence::ChainOpen(Chain(), m_public);
        ASSERT_TRUE(tail.ok);
        ASSERT_TRUE(evidence::ChainAppend(Chain(), &tail, op, name, size, hash, m_secret));
    }
    VerifyResult Verify() const { return evidence::VerifyCard(m_card, m_public); }

protected:

    // The simulated board notes every sync (its power cuts keep only what
    // was synced), so even a copied card needs a board root around it.
    zvtest::TempBoardRoot m_board;
    unsigned char m_public[evidence::kPublicKeySize];
    unsigned char m_secret[evidence::kSecretKeySize];
    std::string m_card;
};

const char* const kA = "NORMAL/20261213_081500/20261213_081500_I2.avi";
const char* const kB = "NORMAL/20261213_081500/20261213_081601_I2.avi";
const char* const kC = "EVENT/20261213_081630/20261213_081630_E2.avi";
const char* const kOld = "NORMAL/20261213_081400/20261213_081400_I2.avi";

// Four recordings, the oldest recycled by the camera.
class VerifyTest : public ChainCard {
protected:
    void SetUp() override
    {
        ChainCard::SetUp();
        Record(kOld, std::string(3000, 'o'));
        Record(kA, std::string(5000, 'a'));
        Record(kB, std::string(4001, 'b'));
        Record(kC, std::string(777, 'c'));
        Recycle(kOld);
    }
};

TEST_F(VerifyTest, EachTamperingIsNamedExactlyAndAnUntouchedCardIsClean)
{
    struct Case {
        const char* what;
        std::function<void(VerifyTest*)> tamper;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"untouched", [](VerifyTest*) {}, {}},
        {"one byte changed in a middle file",
            [](VerifyTest* t) {
                std::fstream f(t->Path(kB), std::ios::in | std::ios::out | std::ios::binary);
                f.seekp(2047);
                f.put('B');
            },
            {std::string("altered: ") + kB}},
        {"a file deleted", [](VerifyTest* t) { fs::remove(t->Path(kA)); }, {std::string("removed: ") + kA}},
        {"a file inserted",
            [](VerifyTest* t) { WriteFile(t->Path("EVENT/20261213_081630/20261213_081700_E2.avi"), "forged"); },
            {"inserted: EVENT/20261213_081630/20261213_081700_E2.avi"}},
        {"an entry edited (the size of entry 2)",
            [](VerifyTest* t) {
                std::string text = ReadFile(t->Chain());
                std::size_t at = text.find(" add 4001 ");
                ASSERT_NE(at, std::string::npos);
                text.replace(at, 10, " add 4002 ");
                WriteFile(t->Chain(), text);
            },
            {"entry 2: not signed by this camera", std::string("altered: ") + kB}},
        {"an entry taken out (entry 1)",
            [](VerifyTest* t) {
                std::string text = ReadFile(t->Chain());
                std::size_t first = text.find('\n') + 1;
                std::size_t second = text.find('\n', first) + 1;
                WriteFile(t->Chain(), text.substr(0, first) + text.substr(second));
            },
            {"entry 1: does not follow the entry before", std::string("inserted: ") + kA}},
        {"a recycled file put back",
            [](VerifyTest* t) { WriteFile(t->Path(kOld), std::string(3000, 'o')); },
            {std::string("inserted: ") + kOld}},
    };
    std::string chain = ReadFile(Chain());
    std::vector<std::pair<std::string, std::string>> originals;
    for (const char* name : {kA, kB, kC})
        originals.push_back({name, ReadFile(Path(name))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.tamper(this);
        VerifyResult result = Verify();
        EXPECT_EQ(result.problems, c.problems);
        EXPECT_EQ(result.recycled, 1);
        // Back to the untouched card for the next case.
        WriteFile(Chain(), chain);
        for (const auto& [name, bytes] : originals)
            WriteFile(Path(name), bytes);
        fs::remove(Path(kOld));
        fs::remove(Path("EVENT/20261213_081630/20261213_081700_E2.avi"));
    }
    VerifyResult clean = Verify();
    EXPECT_TRUE(clean.clean());
    EXPECT_EQ(clean.filesOk, 3);
    EXPECT_EQ(clean.entries, 5);
}

TEST_F(VerifyTest, AChainSignedWithAnotherKeyFailsEveryEntry)
{
    unsigned char otherPublic[evidence::kPublicKeySize];
    unsigned char otherSecret[evidence::kSecretKeySize];
    crypto_sign_keypair(otherPublic, otherSecret);
    VerifyResult result = evidence::VerifyCard(m_card, otherPublic);
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i)
        expected.push_back("entry " + std::to_string(i) + ": not signed by this camera");
    EXPECT_EQ(result.problems, expected);
}

TEST_F(VerifyTest, AFileStillBeingWrittenIsANoteNotTampering)
{
    WriteFile(Path("NORMAL/20261213_081500/20261213_081702_I2.tmp"), "open");
    VerifyResult result = Verify();
    EXPECT_TRUE(result.clean());
    EXPECT_EQ(result.notes, std::vector<std::string>{"not finished by the camera: NORMAL/20261213_081500/20261213_081702_I2.tmp"});
}

// A power cut inside an append leaves part of the last entry (or, on FAT,
// zeros) at the end of the chain: the next open cuts it away and says
// what it was, so the chain goes on from the last whole entry.
TEST_F(ChainCard, APowerCutInsideAnAppendIsCutAwayAndTheChainGoesOn)
{
    Record(kA, "first");
    Record(kB, "second");
    std::uint64_t good = fs::file_size(Chain());
    Record(kC, "third");
    std::string full = ReadFile(Chain());
    std::string third = full.substr(good);
    std::size_t nameEnd = third.find(kC) + std::strlen(kC);
    struct Case {
        const char* what;
        std::string tail;     // what the cut left after the two good entries
        std::string tornName; // the name the torn text still holds
    };
    const Case cases[] = {
        {"cut inside the signature", third.substr(0, third.size() - 30), kC},
        {"cut before the line end", third.substr(0, third.size() - 1), kC},
        {"cut inside the name", third.substr(0, nameEnd - 5), ""},
        {"zeros after the last whole entry (FAT)", std::string(512, '\0'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Chain(), full.substr(0, good) + c.tail);
        ChainTail tail = evidence::ChainOpen(Chain(), m_public);
        ASSERT_TRUE(tail.ok);
        EXPECT_EQ(tail.goodSize, good);
        EXPECT_EQ(fs::file_size(Chain()), good);
        EXPECT_EQ(tail.nextSeq, 2);
        EXPECT_EQ(tail.torn, c.tail);
        std::string op;
        EXPECT_EQ(evidence::TornName(tail.torn, &op), c.tornName);
        if (c.tornName.empty()) {
            // The entry is lost: its file is not in the chain.
            EXPECT_EQ(Verify().problems, std::vector<std::string>{std::string("inserted: ") + kC});
            continue;
        }
        // Written again, the chain is whole.
        EXPECT_EQ(op, "add");
        std::string hash;
        std::uint64_t size = 0;
        ASSERT_TRUE(evidence::HashFile(Path(kC), &hash, &size));
        ASSERT_TRUE(evidence::ChainAppend(Chain(), &tail, "add", kC, size, hash, m_secret));
        EXPECT_TRUE(Verify().clean()) << testing::PrintToString(Verify().problems);
    }
}

TEST_F(ChainCard, AChainWithNothingOfOursAtItsEndIsKeptAsideAndANewOneBegins)
{
    WriteFile(Chain(), "this is not a chain\n");
    ChainTail tail = evidence::ChainOpen(Chain(), m_public);
    ASSERT_TRUE(tail.ok);
    EXPECT_EQ(tail.nextSeq, 0);
    EXPECT_FALSE(fs::exists(Chain()));
    EXPECT_EQ(ReadFile(Chain() + ".damaged-1"), "this is not a chain\n");
}

// ---- the recorder's hooks on a simulated card ----

class ChainRecorderTest : public cardtest::CardTest {
protected:
    // A continuous recording the engine wrote and completed.
    std::string Complete(const std::string& stem, const std::string& bytes)
    {
        std::string temporary = "/mnt/mmc/NORMAL/20261213_081500/" + stem + ".tmp";
        WriteFile(Host(temporary), bytes);
        EXPECT_EQ(INFRecDoneCallback(nullptr, temporary.c_str()), 1);
        return "NORMAL/20261213_081500/" + stem + ".avi";
    }
    bool PublicKey(unsigned char* key)
    {
        return evidence::ReadHexKey(ReadFile(Host(kEvidencePublicPath)), key, evidence::kPublicKeySize);
    }
};

TEST_F(ChainRecorderTest, CompletedAndRecycledRecordingsVerifyCleanWithTheCamerasKey)
{
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(Ticker::Get().Idle());
    std::string first = Complete("20261213_081500_I2", std::string(70000, '1'));
    std::string second = Complete("20261213_081601_I2", std::string(1234, '2'));
    std::string third = Complete("20261213_081702_I2", "3");
    ASSERT_TRUE(FileManChainIdle(20000));

    // The recycler removes the oldest; the chain says so.
    FileManLock();
    FileManKind* k = &pDvrFileman->kinds[FILEMAN_INF];
    k->limit = k->curSize - 1;  // one byte over: the oldest goes
    FileManUnlock();
    EXPECT_EQ(FileManageConfirmSize(FILEMAN_INF, 1), 1);
    EXPECT_EQ(Files(FILEMAN_INF).size(), 2u);
    ASSERT_FALSE(Exists("/mnt/mmc/" + first));
    ASSERT_TRUE(FileManChainIdle(20000));

    unsigned char key[evidence::kPublicKeySize];
    ASSERT_TRUE(PublicKey(key));
    VerifyResult result = evidence::VerifyCard(Host("/mnt/mmc"), key);
    EXPECT_TRUE(result.clean()) << testing::PrintToString(result.problems);
    EXPECT_EQ(result.filesOk, 2);
    EXPECT_EQ(result.recycled, 1);
    EXPECT_EQ(result.entries, 4);
    // The card carries the same public key; the secret stays in the
    // user-data partition, readable by its owner only.
    EXPECT_EQ(ReadFile(Host("/mnt/mmc/evidence/camera.pub")), ReadFile(Host(kEvidencePublicPath)));
    struct stat info {};
    ASSERT_EQ(stat(Host(kEvidenceKeyPath).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string secretHex = ReadFile(Host(kEvidenceKeyPath));
    secretHex.erase(secretHex.find_last_not_of('\n') + 1);
    for (const auto& entry : fs::recursive_directory_iterator(Host("/mnt/mmc"))) {
        if (!entry.is_regular_file())
            continue;
        EXPECT_EQ(ReadFile(entry.path()).find(secretHex.substr(0, 64)), std::string::npos) << entry.path();
    }

    // A byte changed afterwards is found.
    std::string path = Host("/mnt/mmc/" + second);
    std::string bytes = ReadFile(path);
    bytes[600] ^= 1;
    WriteFile(path, bytes);
    EXPECT_EQ(evidence::VerifyCard(Host("/mnt/mmc"), key).problems, std::vector<std::string>{"altered: " + second});
    (void)third;
}

TEST_F(ChainRecorderTest, AnEntryCutByAPowerLossIsWrittenAgainBeforeTheNextOne)
{
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(Ticker::Get().Idle());
    Complete("20261213_081500_I2", "one");
    std::string cut = Complete("20261213_081601_I2", "two");
    ASSERT_TRUE(FileManChainIdle(20000));
    // The power went while the second entry was being written: its
    // signature is half on the card.
    std::string chain = Host("/mnt/mmc/evidence/chain.txt");
    fs::resize_file(chain, fs::file_size(chain) - 40);

    std::string next = Complete("20261213_081702_I2", "three");
    ASSERT_TRUE(FileManChainIdle(20000));
    unsigned char key[evidence::kPublicKeySize];
    ASSERT_TRUE(PublicKey(key));
    VerifyResult result = evidence::VerifyCard(Host("/mnt/mmc"), key);
    EXPECT_TRUE(result.clean()) << testing::PrintToString(result.problems);
    EXPECT_EQ(result.filesOk, 3);
    std::string text = ReadFile(chain);
    EXPECT_LT(text.find(cut), text.find(next));
}

}  // namespace
