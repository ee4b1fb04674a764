/*
 * Checks the digests a directory listing makes of its files, and listings whose names or facts are
 * read before Parse. A digest request is set on the listing, Parse fills one signature for each
 * listed file, and the tests compare these with digests made directly by ZOR_Digest. For reading
 * ahead, one object reads the names and may start jobs, a second adopts them, and its Parse must
 * list what an ordinary one would. The last test covers the event itself, with several threads
 * polling for one set.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "core/ZOR_ErrorCodes.h"
#include "core/ZOR_Sync.h"
#include "crypto/ZOR_Digest.h"
#include "hostroot/ScopedTempDir.h"
#include "os/ZOR_Directory.h"

namespace {

// The temporary stream is closed at the end of the statement, so the data is written out before a
// test lists the folder.
void WriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// Makes the expected text without the directory code: one update over the whole data, then
// upper-case hex. The buffer has room for the longest digest, but GetLength bytes are used, so an
// MD5 digest gives 16 bytes and 32 characters.
std::string Hex(uint32_t type, const std::string& data) {
    ZOR_Digest digest(type);
    digest.Update(data.data(), data.size());
    unsigned char raw[ZOR_DIGEST_MAX_LENGTH];
    digest.Final(raw, sizeof raw);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (uint32_t i = 0; i < digest.GetLength(); ++i) {
        // High half first, so byte 0xBA becomes "BA".
        out += kHex[raw[i] >> 4];
        out += kHex[raw[i] & 0xF];
    }
    return out;
}

// File list and signatures share their index, so the position of the name finds the signature. A
// name that is not among the files, such as a directory, gives null.
const tagZOR_FILE_SIGNATURE* SignatureOf(ZOR_Directory& listing, const std::string& name) {
    const tagZOR_DIR_LIST& files = *listing.GetFileList();
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].name == name) return listing.GetFileSignature(i);
    return nullptr;
}

// Runs the body on four threads, as the workers of a full-speed scan do.
void ParallelOnThreads(size_t count, const std::function<void(size_t)>& body) {
    // The shared counter hands each index to one thread, whichever is free next.
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // With a count of 3, the threads that draw 0, 1 and 2 run the body; a thread that
            // draws 3 or more leaves.
            for (size_t i; (i = next.fetch_add(1)) < count;) body(i);
        });
    // The threads hold references to the counter and the body, so they must end before this
    // function returns.
    for (std::thread& t : threads) t.join();
}

class DirectoryDigestTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(dir.Ok()); }
    std::string At(const std::string& name) const { return dir.File(name); }
    ScopedTempDir dir;
};

TEST_F(DirectoryDigestTest, ParseDigestsEachKindOfEntryOnAnyThread) {
    WriteFile(At("big"), std::string(1200000, 'b'));  // several read blocks
    WriteFile(At("small"), "small");
    WriteFile(At("empty"), "");
    ASSERT_EQ(0, symlink("small", At("link").c_str()));
    ASSERT_EQ(0, mkfifo(At("fifo").c_str(), 0644));
    ASSERT_EQ(0, mkdir(At("sub").c_str(), 0755));
    for (int i = 0; i < 40; ++i) WriteFile(At("n" + std::to_string(i)), "n" + std::to_string(i));

    // Round 0 leaves the listing to itself, round 1 gives it the four threads; the results must
    // not differ.
    for (int parallel = 0; parallel < 2; ++parallel) {
        SCOPED_TRACE(parallel);
        for (uint32_t type : {ZOR_DIGEST_SHA256, ZOR_DIGEST_SHA1, ZOR_DIGEST_MD5}) {
            ZOR_Directory listing;
            if (parallel) listing.SetParallelFor(ParallelOnThreads);
            tagZOR_DIGEST_REQUEST request;
            request.signatureType = type;
            listing.SetDigestRequest(&request);
            uint32_t err = 0;
            ASSERT_TRUE(listing.Parse(dir.Path().c_str(), "*", 30, 0, &err));
            // Files that get no digest have a signature as well, with state NONE, which keeps the
            // two lists in step.
            ASSERT_EQ(listing.GetFileList()->size(), listing.GetFileSignatures()->size());
            struct Case {
                const char* name;
                uint32_t state;
                std::string text;
                uint32_t err;
            } cases[] = {
                {"big", ZOR_SIGNATURE_DONE, Hex(type, std::string(1200000, 'b')), 0},
                {"small", ZOR_SIGNATURE_DONE, Hex(type, "small"), 0},
                {"empty", ZOR_SIGNATURE_NONE, "", 0},                 // size 0: not asked for
                {"link", ZOR_SIGNATURE_DONE, Hex(type, "small"), 0},  // the target text, never followed
                {"fifo", ZOR_SIGNATURE_NONE, "", 0},
                {"n7", ZOR_SIGNATURE_DONE, Hex(type, "n7"), 0},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                const tagZOR_FILE_SIGNATURE* sig = SignatureOf(listing, c.name);
                ASSERT_NE(nullptr, sig);
                EXPECT_EQ(c.state, sig->state);
                EXPECT_EQ(c.text, sig->text);
                EXPECT_EQ(c.err, sig->err);
            }
            // The same digests when asked for afterwards, also once the folder is closed.
            const tagZOR_DIR_LIST files = *listing.GetFileList();
            // The second round runs after ReleaseFiles. The entries come from a copy of the list,
            // so the loop does not depend on what the listing still holds.
            for (int closed = 0; closed < 2; ++closed) {
                if (closed) listing.ReleaseFiles();
                for (const tagZOR_DIR_ENTRY& e : files) {
                    if (e.name != "big" && e.name != "link") continue;
                    tagZOR_FILE_SIGNATURE now;
                    ASSERT_TRUE(listing.CalcFileSignature(e, type, 0, nullptr, &now));
                    EXPECT_EQ(e.name == "big" ? Hex(type, std::string(1200000, 'b')) : Hex(type, "small"), now.text);
                }
            }
        }
    }
}

TEST_F(DirectoryDigestTest, WantedCallbackAndStopEventDecideWhatIsRead) {
    WriteFile(At("keep"), "keep");
    WriteFile(At("skip"), "skip");
    ASSERT_EQ(0, mkfifo(At("fifo").c_str(), 0644));
    tagZOR_DIGEST_REQUEST request;
    // Non-zero asks for a digest. This callback also says yes to the FIFO, which a request without
    // a callback passes over with state NONE.
    request.wanted = [](const tagZOR_DIR_ENTRY* e, void*) { return e->name != "skip" ? 1 : 0; };
    {
        ZOR_Directory listing;
        listing.SetDigestRequest(&request);
        ASSERT_TRUE(listing.Parse(dir.Path().c_str(), "*", 30, 0, nullptr));
        EXPECT_EQ(ZOR_SIGNATURE_DONE, SignatureOf(listing, "keep")->state);
        EXPECT_EQ(ZOR_SIGNATURE_NONE, SignatureOf(listing, "skip")->state);
        // Asked for, a FIFO is refused, never opened.
        EXPECT_EQ(ZOR_SIGNATURE_FAILED, SignatureOf(listing, "fifo")->state);
        EXPECT_EQ(ZOR_ERR_FILE_ACCESS, SignatureOf(listing, "fifo")->err);
    }
    ZOR_Event stop;
    // Set before Parse begins, so no digest is made, while Parse itself still succeeds.
    stop.Set();
    request.stop = &stop;
    ZOR_Directory listing;
    listing.SetDigestRequest(&request);
    ASSERT_TRUE(listing.Parse(dir.Path().c_str(), "*", 30, 0, nullptr));
    EXPECT_EQ(2u + 1u, listing.GetFileList()->size());  // the facts are still read
    EXPECT_EQ(ZOR_SIGNATURE_FAILED, SignatureOf(listing, "keep")->state);
    // The error tells a cancelled digest from a file that could not be read, which has
    // ZOR_ERR_FILE_ACCESS above.
    EXPECT_EQ(ZOR_ERR_CANCELED, SignatureOf(listing, "keep")->err);
}

TEST_F(DirectoryDigestTest, NamesReadAheadAreListedByTheParseOfTheirPath) {
    WriteFile(At("a"), "1");
    WriteFile(At("b"), "2");
    ASSERT_EQ(0, mkdir(At("sub").c_str(), 0755));
    ZOR_Directory ahead;
    uint32_t err = 0;
    ASSERT_TRUE(ahead.ReadNames(dir.Path().c_str(), 0, &err));
    // At this stage files and directories stand in one list; Parse tells them apart later.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "sub"}), ahead.GetNames());
    // Changes after the names were read: a removed entry is left out, a new one
    // is not seen by this listing.
    ASSERT_EQ(0, unlink(At("a").c_str()));
    WriteFile(At("c"), "3");
    ZOR_Directory listing;
    // Adopting takes the names out of the other object, which is left empty.
    listing.AdoptNames(&ahead);
    EXPECT_TRUE(ahead.GetNames().empty());
    ASSERT_TRUE(listing.Parse(dir.Path().c_str(), "*", 30, 0, &err));
    // Of the names a, b and sub, "a" is gone and "sub" goes to the directories. "c" came too late,
    // so one file is left.
    ASSERT_EQ(1u, listing.GetFileList()->size());
    EXPECT_EQ("b", (*listing.GetFileList())[0].name);
    EXPECT_EQ("sub", (*listing.GetDirList())[0].name);

    // Names read for another path are not used.
    ZOR_Directory other;
    ASSERT_TRUE(other.ReadNames(At("sub").c_str(), 1, &err));
    ZOR_Directory fresh;
    // The adopted names belong to "sub", so Parse reads the folder afresh and finds the files "b"
    // and "c".
    fresh.AdoptNames(&other);
    ASSERT_TRUE(fresh.Parse(dir.Path().c_str(), "*", 30, 0, &err));
    EXPECT_EQ(2u, fresh.GetFileList()->size());

    EXPECT_FALSE(other.ReadNames(At("none").c_str(), 0, &err));
    EXPECT_EQ(ZOR_ERR_FILE_NOT_FOUND, err);
}

// Runs each posted job on a thread of its own; Join waits for all of them,
// those posted by jobs included.
class ThreadPerJob {
public:
    // The returned function holds this object's address, so the object must outlive each copy that
    // may still be called. The bool is ignored: each job gets a thread at once.
    ZOR_POST_JOB Poster() {
        return [this](std::function<void()> job, bool) {
            // Jobs may post further jobs from their own threads, also while Join is running.
            std::lock_guard<std::mutex> lock(m_lock);
            m_threads.emplace_back(std::move(job));
        };
    }
    void Join() {
        for (;;) {
            std::thread t;
            {
                // The lock covers taking a thread off the list but not the join below. A running
                // job may need the lock to post another, and holding it while waiting for that job
                // would block both. Whatever a job posted is in the list by the time its join
                // returns, so an empty list means that all are done.
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_threads.empty()) return;
                t = std::move(m_threads.back());
                m_threads.pop_back();
            }
            t.join();
        }
    }

private:
    std::mutex m_lock;
    std::vector<std::thread> m_threads;
};

// An ordinary Parse gives the reference, and the listing fed by jobs has to match it entry by
// entry.
TEST_F(DirectoryDigestTest, FactsReadAheadOnJobsListWhatParseLists) {
    // Sizes run from 0 bytes for f0 to 3293 for f89, with a letter that changes from file to file.
    for (int i = 0; i < 90; ++i)
        WriteFile(At("f" + std::to_string(i)), std::string(static_cast<size_t>(i * 37), 'a' + i % 26));
    // The shift doubles the size: 300000, 600000 and 1200000 bytes.
    for (int i = 0; i < 3; ++i) WriteFile(At("large" + std::to_string(i)), std::string(300000u << i, 'L'));
    WriteFile(At("skip"), "not digested");
    ASSERT_EQ(0, symlink("f1", At("link").c_str()));
    ASSERT_EQ(0, mkfifo(At("fifo").c_str(), 0644));
    ASSERT_EQ(0, mkdir(At("sub").c_str(), 0755));
    tagZOR_DIGEST_REQUEST request;
    // The size condition passes over the empty f0 and the FIFO, the name condition a file that
    // does have data.
    request.wanted = [](const tagZOR_DIR_ENTRY* e, void*) { return e->name != "skip" && e->size != 0 ? 1 : 0; };

    ZOR_Directory plain;
    plain.SetDigestRequest(&request);
    ASSERT_TRUE(plain.Parse(dir.Path().c_str(), "*", 30, 0, nullptr));

    ThreadPerJob jobs;
    ZOR_Directory ahead;
    ASSERT_TRUE(ahead.ReadNames(dir.Path().c_str(), 0, nullptr));
    // The request is set before the jobs start, since they make the digests along with the facts.
    ahead.SetDigestRequest(&request);
    ahead.StartFacts(jobs.Poster());
    ZOR_Directory listing;
    listing.AdoptNames(&ahead);
    // Adopting brings the started facts along with the names.
    ASSERT_TRUE(listing.HasFactsAhead());
    // Some jobs may still be running here. The listing was given no request of its own, so its
    // signatures come from the one set on the object it adopted from.
    ASSERT_TRUE(listing.Parse(dir.Path().c_str(), "*", 30, 0, nullptr));
    // Each thread must be joined before the list that holds it goes away, as destroying a joinable
    // std::thread ends the program.
    jobs.Join();

    ASSERT_EQ(plain.GetFileList()->size(), listing.GetFileList()->size());
    ASSERT_EQ(plain.GetDirList()->size(), listing.GetDirList()->size());
    // The lists are compared by index, so the order has to agree as well.
    for (size_t i = 0; i < plain.GetFileList()->size(); ++i) {
        const tagZOR_DIR_ENTRY& a = (*plain.GetFileList())[i];
        const tagZOR_DIR_ENTRY& b = (*listing.GetFileList())[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.attributes, b.attributes);
        EXPECT_EQ(plain.GetFileSignature(i)->state, listing.GetFileSignature(i)->state);
        EXPECT_EQ(plain.GetFileSignature(i)->text, listing.GetFileSignature(i)->text);
    }
    EXPECT_EQ(ZOR_SIGNATURE_NONE, SignatureOf(listing, "skip")->state);
    // Checked against a digest made apart from both listings, since two equal results could be
    // equally wrong.
    EXPECT_EQ(Hex(ZOR_DIGEST_SHA256, std::string(1200000, 'L')), SignatureOf(listing, "large2")->text);

    // Dropped before its Parse, a listing read ahead reads nothing more.
    {
        ZOR_Directory dropped;
        ASSERT_TRUE(dropped.ReadNames(dir.Path().c_str(), 0, nullptr));
        dropped.SetDigestRequest(&request);
        // The object goes out of scope right after this, perhaps while its jobs are still waiting
        // or running, so they must cope with its end.
        dropped.StartFacts(jobs.Poster());
    }
    jobs.Join();
}

TEST(EventFastPath, OneAutoResetSetIsTakenByExactlyOnePoller) {
    for (int round = 0; round < 20; ++round) {
        // A fresh event for each round; the rounds repeat because threads meet in a different
        // order each time.
        ZOR_Event ev(0, 0);
        std::atomic<int> taken{0};
        std::atomic<bool> go{false};
        std::atomic<bool> wasSet{false};
        std::vector<std::thread> pollers;
        // Each poller keeps polling until the set has happened, then a while longer,
        // so a preempted setter cannot leave every poller finished before the set.
        for (int t = 0; t < 4; ++t)
            pollers.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < 2000 || !wasSet.load(); ++i)
                    if (ev.Wait(0) == ZOR_WAIT_OBJECT) ++taken;
            });
        // Lets the pollers go together, so that they compete for the one set.
        go.store(true);
        ev.Set();
        wasSet.store(true);
        for (std::thread& t : pollers) t.join();
        EXPECT_EQ(1, taken.load());
        // The poller that took the event also cleared it.
        EXPECT_EQ(0, ev.IsSet());
    }
}

}  // namespace
