// The evidence chain across power cuts and stops: the start after a cut
// writes the entries the cut took (and only those), the orderly stop writes
// every queued entry without waiting for a starved worker, and a hook
// during the stop is written once.
#include "card_fixture.h"

#include "evidence_chain.h"
#include "fake_engine.h"
#include "fileman_chain.h"
#include "fileman_names.h"

#include "temp_board.h"

#include <sodium.h>
#include <sys/time.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using cardtest::Ticker;
using evidence::ChainEntry;
using evidence::VerifyResult;

using zvtest::ReadFile;
using zvtest::WriteFile;

// A card the camera starts on at T0, a few minutes past a new year's
// midnight (the windows of the catch-up reach into the old year).
class CatchUpTest : public cardtest::CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        std::tm local {};
        local.tm_year = 2027 - 1900;
        local.tm_mon = 0;
        local.tm_mday = 1;
        local.tm_hour = 0;
        local.tm_min = 10;
        local.tm_isdst = -1;
        m_t0 = mktime(&local);
        SetClock(0);
    }

public:
    void SetClock(long long sinceT0)
    {
        timeval now {static_cast<time_t>(m_t0 + sinceT0), 0};
        ASSERT_EQ(board_settimeofday(&now), 0);
    }
    // A recording's name (relative to the card) dated T0 + `at`:
    // continuous, or manual (a kind the start does not list, so its date
    // never moves the clock).
    std::string Name(long long at, const char* folder = "NORMAL", const char* kind = "I2") const
    {
        std::string stamp = Stamp(static_cast<time_t>(m_t0 + at));
        return std::string(folder) + "/" + stamp + "/" + stamp + "_" + kind + ".avi";
    }
    static std::string Temporary(const std::string& name) { return name.substr(0, name.size() - 3) + "tmp"; }
    std::string Card(const std::string& name) const { return Host("/mnt/mmc/" + name); }
    // The engine wrote `name` and completed it: its entry is queued.
    void Complete(const std::string& name, const std::string& bytes)
    {
        WriteFile(Card(Temporary(name)), bytes);
        EXPECT_EQ(INFRecDoneCallback(nullptr, ("/mnt/mmc/" + Temporary(name)).c_str()), 1);
    }
    // The storage starts as the recorder starts it: lists, recycler, then
    // the repair of cut files with the catch-up ahead of it.
    void StartStorage(long long at)
    {
        SetClock(at);
        ASSERT_EQ(Start(), 1);
        ASSERT_TRUE(Ticker::Get().Idle());
        FileManageRecoverStart();
    }
    // The power goes: nothing is written any more (the worker has written
    // what it had; the tests take away what a cut would have taken).
    void Cut()
    {
        ASSERT_TRUE(FileManChainIdle(20000));
        FileManageRecoverStop();
        FileManageStop();
    }
    std::string Chain() const { return Card(evidence::kChainName); }
    // The chain without its last entry, as a cut before it reached the
    // card leaves it.
    void TakeLastEntry()
    {
        std::string text = ReadFile(Chain());
        std::size_t end = text.rfind('\n', text.size() - 2);
        ASSERT_NE(end, std::string::npos);
        WriteFile(Chain(), text.substr(0, end + 1));
    }
    VerifyResult Verify()
    {
        unsigned char key[evidence::kPublicKeySize];
        EXPECT_TRUE(evidence::ReadHexKey(ReadFile(Host(kEvidencePublicPath)), key, sizeof key));
        return evidence::VerifyCard(Host("/mnt/mmc"), key);
    }
    int EntriesNaming(const std::string& name)
    {
        int count = 0;
        for (const evidence::ChainEntry& entry : evidence::ChainEntries(Chain(), nullptr, 0))
            count += entry.name == name ? 1 : 0;
        return count;
    }

protected:
    time_t m_t0 = 0;
    zvtest::FakeEngine m_engine;  // the repair's engine
};

struct CutCase {
    const char* what;
    // Leaves the card as the cut did; `lost` is the file whose entry it took.
    std::function<void(CatchUpTest&, const std::string& lost)> cut;
    long long lostAt;  // the lost file's date, seconds from T0
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.what;
}

class PowerCutCatchUpTest : public CatchUpTest, public testing::WithParamInterface<CutCase> {};

TEST_P(PowerCutCatchUpTest, TheNextStartWritesTheEntryTheCutTook)
{
    const CutCase& c = GetParam();
    StartStorage(0);
    std::string before = Name(61);
    Complete(before, std::string(4000, 'a'));
    std::string lost = Name(c.lostAt);
    ASSERT_TRUE(FileManChainIdle(20000));
    c.cut(*this, lost);
    Cut();
    ASSERT_EQ(EntriesNaming(lost), 0) << "the cut took " << lost << "'s entry";

    StartStorage(917);
    for (int i = 0; i < 1000 && !Exists("/mnt/mmc/" + lost); ++i)
        usleep(10000);  // a cut file: the repair completes it
    ASSERT_TRUE(FileManChainIdle(20000));
    FileManageRecoverStop();
    ASSERT_TRUE(FileManChainIdle(20000));
    VerifyResult result = Verify();
    EXPECT_TRUE(result.clean()) << testing::PrintToString(result.problems);
    EXPECT_EQ(result.filesOk, 2);
    EXPECT_EQ(EntriesNaming(lost), 1) << ReadFile(Chain());
    EXPECT_TRUE(!fs::exists(Card(kChainRepairingFolder)) || fs::is_empty(Card(kChainRepairingFolder)))
        << "a note whose file has its entry goes";
}

const CutCase kCuts[] = {
    {"before the entry was queued (completed, the hook not reached)",
        [](CatchUpTest& t, const std::string& lost) { WriteFile(t.Card(lost), "completed"); }, 0},
    {"after the entry was queued, before the worker wrote it",
        [](CatchUpTest& t, const std::string& lost) {
            t.Complete(lost, "queued");
            ASSERT_TRUE(FileManChainIdle(20000));
            t.TakeLastEntry();
        },
        0},
    {"after the entry was written, before it was synced: its name torn",
        [](CatchUpTest& t, const std::string& lost) {
            t.Complete(lost, "torn");
            ASSERT_TRUE(FileManChainIdle(20000));
            std::string text = ReadFile(t.Chain());
            fs::resize_file(t.Chain(), text.rfind(lost) + 9);
        },
        0},
    {"after the entry was written, before it was synced: zeros (FAT)",
        [](CatchUpTest& t, const std::string& lost) {
            t.Complete(lost, "zeros");
            ASSERT_TRUE(FileManChainIdle(20000));
            std::string text = ReadFile(t.Chain());
            std::size_t last = text.rfind('\n', text.size() - 2) + 1;
            WriteFile(t.Chain(), text.substr(0, last) + std::string(text.size() - last, '\0'));
        },
        0},
    {"during the repair of a file from days ago, after its rename",
        [](CatchUpTest& t, const std::string& lost) {
            WriteFile(t.Card(lost), "repaired");
            FileManChainRepairing("/mnt/mmc", ("/mnt/mmc/" + lost).c_str());
        },
        -3 * 86400 + 7},
    {"during the repair of a file from days ago, before its rename",
        [](CatchUpTest& t, const std::string& lost) {
            WriteFile(t.Card(CatchUpTest::Temporary(lost)), "cut");
            FileManChainRepairing("/mnt/mmc", ("/mnt/mmc/" + lost).c_str());
            standin::SetResult("ZVDVR_RepairFile", 1);
        },
        -3 * 86400 + 7},
};

INSTANTIATE_TEST_SUITE_P(Cuts, PowerCutCatchUpTest, testing::ValuesIn(kCuts),
    [](const testing::TestParamInfo<CutCase>& info) { return "Case" + std::to_string(info.index); });

// What the recycler's delete leaves on the card at the moment the file is
// gone: the notify callback runs right after the unlink, before the removal
// entry can be written.
struct AtTheDelete {
    static AtTheDelete* current;
    std::string removingFolder;  // host path
    std::map<std::string, std::string> notes;  // note file name -> text
    bool called = false;
};
AtTheDelete* AtTheDelete::current = nullptr;

int NoteWhatTheDeleteLeft(int, const char*, const char*)
{
    AtTheDelete& at = *AtTheDelete::current;
    at.called = true;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(at.removingFolder, error))
        at.notes[entry.path().filename().string()] = ReadFile(entry.path());
    return 0;
}

// A power cut between the recycler's delete and its removal entry: the
// next start writes the removal, so the recycled file never reads as
// removed by someone else. A cut before the delete leaves the file and
// its entry as they were.
TEST_F(CatchUpTest, TheNextStartWritesTheRemovalEntryACutTook)
{
    StartStorage(0);
    std::string oldest = Name(61);
    std::string kept = Name(133);
    Complete(oldest, std::string(40000, 'o'));
    Complete(kept, std::string(9000, 'k'));
    ASSERT_TRUE(FileManChainIdle(20000));
    AtTheDelete at;
    at.removingFolder = Card(kChainRemovingFolder);
    AtTheDelete::current = &at;
    FileManLock();
    FileManKind* k = &pDvrFileman->kinds[FILEMAN_INF];
    k->notify = NoteWhatTheDeleteLeft;
    k->limit = k->curSize - 1;
    FileManUnlock();
    EXPECT_EQ(FileManageConfirmSize(FILEMAN_INF, 1), 1);
    ASSERT_TRUE(at.called);
    ASSERT_FALSE(Exists("/mnt/mmc/" + oldest));
    std::string noteName = fs::path(oldest).filename().string();
    ASSERT_EQ(at.notes.count(noteName), 1u) << "the removal is noted, synced, before the delete";
    EXPECT_EQ(at.notes[noteName], oldest + "\n");
    ASSERT_TRUE(FileManChainIdle(20000));
    EXPECT_FALSE(fs::exists(Card(kChainRemovingFolder) + "/" + noteName)) << "written: the note goes";
    // The cut came before the entry: the chain without it, the note as the
    // delete left it. And a note of a removal that never happened (the
    // cut came before the delete).
    TakeLastEntry();
    WriteFile(Card(kChainRemovingFolder) + "/" + noteName, at.notes[noteName]);
    std::string keptNote = Card(kChainRemovingFolder) + "/" + fs::path(kept).filename().string();
    WriteFile(keptNote, kept + "\n");
    Cut();
    AtTheDelete::current = nullptr;
    ASSERT_EQ(EntriesNaming(oldest), 1);

    StartStorage(917);
    ASSERT_TRUE(FileManChainIdle(20000));
    VerifyResult result = Verify();
    EXPECT_TRUE(result.clean()) << testing::PrintToString(result.problems);
    EXPECT_EQ(result.recycled, 1);
    EXPECT_EQ(result.filesOk, 1);
    EXPECT_EQ(EntriesNaming(oldest), 2) << ReadFile(Chain());
    EXPECT_EQ(EntriesNaming(kept), 1) << "a file still there keeps its entry alone";
    EXPECT_FALSE(fs::exists(Card(kChainRemovingFolder) + "/" + noteName));
    EXPECT_TRUE(fs::exists(keptNote)) << "it waits for the recycler to remove that file";

    // The recycler removes it at last: its entry, and its note goes.
    FileManLock();
    k = &pDvrFileman->kinds[FILEMAN_INF];
    k->notify = nullptr;
    k->limit = 0;
    FileManUnlock();
    FileManageConfirmSize(FILEMAN_INF, 1);
    ASSERT_TRUE(FileManChainIdle(20000));
    EXPECT_EQ(EntriesNaming(kept), 2);
    EXPECT_FALSE(fs::exists(keptNote));
    EXPECT_TRUE(Verify().clean());

    // A listed file someone else deleted: the recycler finds it gone, and
    // its note goes with it, so no start ever writes it a removal entry.
    std::string taken = Name(251);
    Complete(taken, std::string(5000, 't'));
    ASSERT_TRUE(FileManChainIdle(20000));
    fs::remove(Card(taken));
    FileManageConfirmSize(FILEMAN_INF, 1);
    ASSERT_TRUE(FileManChainIdle(20000));
    EXPECT_FALSE(fs::exists(Card(kChainRemovingFolder) + "/" + fs::path(taken).filename().string()));
    Cut();
    StartStorage(1500);
    ASSERT_TRUE(FileManChainIdle(20000));
    EXPECT_EQ(Verify().problems, std::vector<std::string> {"removed: " + taken});
}

// What the catch-up must never sign: files it cannot tell from ones put on
// the card by hand.
TEST_F(CatchUpTest, FilesOutsideTheWindowOrNamedByTheChainAreNeverSigned)
{
    std::string old = Name(-3 * 3600);  // before the camera kept a chain here
    WriteFile(Card(old), "pre-chain");
    StartStorage(0);
    std::string kept = Name(61);
    std::string altered = Name(125);
    std::string recycled = Name(33);
    std::string lost = Name(187);
    Complete(recycled, "recycled");
    Complete(kept, "kept");
    Complete(altered, "altered");
    Complete(lost, "lost");
    ASSERT_TRUE(FileManChainIdle(20000));
    TakeLastEntry();  // the control: its entry is written again
    fs::remove(Card(recycled));
    FileManChainRemoved("/mnt/mmc", ("/mnt/mmc/" + recycled).c_str());
    Cut();
    // On a PC: a recycled file put back, a byte changed, files added dated
    // after the next start and far after the chain's newest file.
    WriteFile(Card(recycled), "recycled");
    WriteFile(Card(altered), "alteres");
    std::string ahead = Name(1000, "MANUAL", "A2");
    std::string far = Name(2 * 86400, "MANUAL", "A2");
    WriteFile(Card(ahead), "ahead");
    WriteFile(Card(far), "far");
    // A chain begun before the camera noted when: the window alone counts.
    fs::remove(Card(kChainSinceName));

    StartStorage(917);
    ASSERT_TRUE(FileManChainIdle(20000));
    std::vector<std::string> expected {"altered: " + altered, "inserted: " + recycled, "inserted: " + old,
        "inserted: " + ahead, "inserted: " + far};
    std::sort(expected.begin(), expected.end());
    VerifyResult result = Verify();
    std::sort(result.problems.begin(), result.problems.end());
    EXPECT_EQ(result.problems, expected);
    EXPECT_EQ(result.filesOk, 2) << "the kept file and the one whose entry the cut took";
    EXPECT_EQ(EntriesNaming(altered), 1);

    // Days later the far file is before the start, but still too far after
    // the chain's newest recording.
    Cut();
    fs::remove(Card(ahead));
    StartStorage(3 * 86400);
    ASSERT_TRUE(FileManChainIdle(20000));
    result = Verify();
    EXPECT_EQ(std::count(result.problems.begin(), result.problems.end(), "inserted: " + far), 1)
        << testing::PrintToString(result.problems);
}

TEST_F(CatchUpTest, OnACardWithoutAChainOnlyWhatTheCameraRecordedSinceItsFirstStartIsCaughtUp)
{
    std::string old = Name(-600);
    WriteFile(Card(old), "someone else's");
    StartStorage(0);
    std::string since = evidence::NameStamp(ReadFile(Card(kChainSinceName)));
    EXPECT_GE(since, Stamp(static_cast<time_t>(m_t0)));
    EXPECT_LT(since, Stamp(static_cast<time_t>(m_t0 + 59)));
    ASSERT_TRUE(FileManChainIdle(20000));
    EXPECT_FALSE(fs::exists(Chain())) << "nothing of the camera's to sign yet";
    // Its first file's entry is lost in a cut; the next start writes it.
    std::string first = Name(59);
    WriteFile(Card(first), "first");
    Cut();
    StartStorage(300);
    ASSERT_TRUE(FileManChainIdle(20000));
    EXPECT_EQ(Verify().problems, std::vector<std::string> {"inserted: " + old});
    EXPECT_EQ(EntriesNaming(first), 1);
}

// A card from another camera: its chain and the beginning it noted are
// put aside, and none of its files is signed by this one.
TEST_F(CatchUpTest, AnotherCamerasCardIsNotCaughtUp)
{
    unsigned char otherPublic[evidence::kPublicKeySize], otherSecret[evidence::kSecretKeySize];
    crypto_sign_keypair(otherPublic, otherSecret);
    std::string theirs = Name(-200);
    std::string unchained = Name(-50);
    WriteFile(Card(theirs), "theirs");
    WriteFile(Card(unchained), "theirs, its entry lost");
    WriteFile(Card(kChainSinceName), Stamp(static_cast<time_t>(m_t0 - 300)) + "\n");
    evidence::ChainTail tail = evidence::ChainOpen(Chain(), otherPublic);
    ASSERT_TRUE(tail.ok);
    ASSERT_TRUE(evidence::ChainAppend(Chain(), &tail, "add", theirs, 6, std::string(64, 'a'), otherSecret));

    StartStorage(0);
    ASSERT_TRUE(FileManChainIdle(20000));
    EXPECT_TRUE(fs::exists(Chain() + ".damaged-1"));
    EXPECT_EQ(EntriesNaming(theirs), 0) << "its last entry is not signed again as a half-written one";
    EXPECT_EQ(EntriesNaming(unchained), 0);
    EXPECT_GE(evidence::NameStamp(ReadFile(Card(kChainSinceName))), Stamp(static_cast<time_t>(m_t0)));

    // An entry of the other key put after this camera's: cut away at the
    // next append, its file never signed.
    std::string mine = Name(61);
    Complete(mine, "mine");
    ASSERT_TRUE(FileManChainIdle(20000));
    std::string planted = Name(-3 * 3600);
    WriteFile(Card(planted), "planted");
    std::string text = ReadFile(Chain());
    ChainEntry forged;
    forged.seq = 1;
    forged.op = "add";
    forged.size = 7;
    forged.fileHash = std::string(64, 'b');
    forged.prev = std::string(64, '0');
    forged.name = planted;
    unsigned char signature[crypto_sign_BYTES];
    std::string signedText = forged.signedText();
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(signedText.data()),
        signedText.size(), otherSecret);
    WriteFile(Chain(), text + signedText + " " + evidence::ToHex(signature, sizeof signature) + "\n");
    Complete(Name(125), "mine too");
    ASSERT_TRUE(FileManChainIdle(20000));
    EXPECT_EQ(EntriesNaming(planted), 0) << ReadFile(Chain());
    EXPECT_EQ(EntriesNaming(mine), 1);
}

// The orderly stop writes what is queued, the repaired file's entry too.
TEST_F(CatchUpTest, TheOrderlyStopWritesEveryQueuedEntry)
{
    std::string cut = Name(-86400);
    WriteFile(Card(Temporary(cut)), std::string(9000, 'r'));
    SetClock(0);
    ASSERT_EQ(Start(), 1);
    ASSERT_TRUE(Ticker::Get().Idle());
    std::vector<std::string> names;
    for (int i = 0; i < 7; ++i) {
        names.push_back(Name(61 + 67 * i));
        Complete(names.back(), std::string(50000 + 313 * i, static_cast<char>('a' + i)));
    }
    standin::SetResult("ZVDVR_RepairFile", 1);
    EXPECT_EQ(FileManageRecoverFile(FILEMAN_INF, ("/mnt/mmc/" + Temporary(cut)).c_str()), 1);
    standin::ResetResults();
    FileManageStop();  // no wait: the stop itself writes them

    VerifyResult result = Verify();
    EXPECT_TRUE(result.clean()) << testing::PrintToString(result.problems);
    EXPECT_EQ(result.filesOk, 8);
    EXPECT_EQ(result.entries, 8);
    EXPECT_FALSE(fs::exists(Card(std::string(kChainRepairingFolder) + "/" + fs::path(cut).filename().string())));
}

// A worker starved at the lowest priority (a loaded board) never holds
// the power-down: the stop makes it give up the hash under way and writes
// every queued entry itself. The hook stands for the starving: it holds
// the worker (any thread but the test's, which stops) until the stop tells
// it to give up (at most 60 s).
std::atomic<int> g_heldHashes {0};
std::atomic<bool> g_heldTooLong {false};
std::thread::id g_stopper;

void HoldTheWorker(const std::atomic<bool>& abandon)
{
    if (std::this_thread::get_id() == g_stopper)
        return;
    ++g_heldHashes;
    for (int i = 0; i < 6000 && !abandon.load(); ++i)
        usleep(10000);
    g_heldTooLong = !abandon.load();
}

TEST_F(CatchUpTest, TheStopWritesTheQueueItselfInsteadOfWaitingForAStarvedWorker)
{
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        names.push_back(Name(61 + 61 * i));
        WriteFile(Card(names.back()), std::string(30000 + i, 'h'));
    }
    g_heldHashes = 0;
    g_heldTooLong = false;
    g_stopper = std::this_thread::get_id();
    FileManChainSetBeforeHash(HoldTheWorker);
    for (const std::string& name : names)
        FileManChainCompleted("/mnt/mmc", ("/mnt/mmc/" + name).c_str());
    for (int i = 0; i < 3000 && g_heldHashes.load() == 0; ++i)
        usleep(10000);
    ASSERT_EQ(g_heldHashes.load(), 1) << "the worker is inside its first hash";
    FileManChainStop();
    FileManChainSetBeforeHash(nullptr);
    EXPECT_FALSE(g_heldTooLong.load()) << "the stop waited for the worker";
    EXPECT_EQ(g_heldHashes.load(), 1);

    VerifyResult result = Verify();
    EXPECT_TRUE(result.clean()) << testing::PrintToString(result.problems);
    EXPECT_EQ(result.entries, 3);
    EXPECT_EQ(result.filesOk, 3);
    for (const std::string& name : names)
        EXPECT_EQ(EntriesNaming(name), 1) << name;
}

// Completions that keep coming while the worker is being stopped (the card
// prepared again while the engine runs): each is written once, by one
// writer at a time (the worker or the stop), so no entry overwrites
// another.
TEST_F(CatchUpTest, AHookDuringTheStopIsWrittenOnceByOneWriter)
{
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        names.push_back(Name(61 + 61 * i));
        WriteFile(Card(names.back()), std::string(2000 + i, 'x'));
    }
    std::atomic<bool> done {false};
    std::thread engine([&] {
        for (const std::string& name : names)
            FileManChainCompleted("/mnt/mmc", ("/mnt/mmc/" + name).c_str());
        done = true;
    });
    while (!done)
        FileManChainStop();
    engine.join();
    FileManChainStop();
    EXPECT_TRUE(FileManChainIdle(20000));

    VerifyResult result = Verify();
    EXPECT_TRUE(result.clean()) << testing::PrintToString(result.problems);
    EXPECT_EQ(result.entries, 60);
    EXPECT_EQ(result.filesOk, 60);
}

TEST(ChainStamps, StampsMoveByCalendarAndRefuseWhatIsNotOne)
{
    struct Case {
        const char* stamp;
        long long seconds;
        const char* moved;
    } const cases[] = {
        {"20270101_001000", -1800, "20261231_234000"},
        {"20280228_235959", 1, "20280229_000000"},
        {"20270228_235959", 1, "20270301_000000"},
        {"20261231_235959", 86400, "20270101_235959"},
        {"2027010_0010000", 0, ""},
        {"20270101-001000", 0, ""},
        {"", 60, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        EXPECT_EQ(evidence::StampPlus(c.stamp, c.seconds), c.moved);
    }
    EXPECT_EQ(evidence::NameStamp("NORMAL/20261231_235500/20261231_235959_I2.avi"), "20261231_235959");
    EXPECT_EQ(evidence::NameStamp("EVENT/x/2026123_235959_E2.avi"), "");
    EXPECT_EQ(evidence::NameStamp("BACKUP/20261231_235959_B2.avi"), "20261231_235959");
}

}  // namespace
