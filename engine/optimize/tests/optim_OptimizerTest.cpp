// The optimizer's order over embedded packages and pictures, driven the way the engine
// driver drives a top-level stream, with stand-in streams and pictures that log each call.
#include "optim_TestSupport.h"

#include "TestSupport.h"
#include "foundation/Exception.h"
#include "optimize/NestedStreamFactory.h"
#include "optimize/OptimizableStream.h"
#include "records/NestedInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace svtrengine;
using namespace optimtest;

namespace {

typedef std::vector<std::string> Log;

// What the stand-ins of one test share: the call log and which pictures cancel.
struct Scene {
    Log log;
    std::set<std::string> cancelling;
    bool innerReadThrows = false;
    svstring innerInput, innerOutput;
};
// Points at the running test's Scene and is set in SetUp and cleared in TearDown. The read
// callbacks and the factory functions are plain function pointers without captures, so this global
// is their only way to reach the log.
Scene* g_scene = nullptr;

// The picture logs into the shared log and cancels when its name is listed in cancelling; the
// stream takes it in through AddOptimizable.
void addPicture(IOptimizableStream& stream, const std::string& name, unsigned int size)
{
    StandInPicture* picture = new StandInPicture(name, &g_scene->log, size);
    picture->m_cancel = g_scene->cancelling.count(name) != 0;
    stream.AddOptimizable(picture);
}

// Logs each call the driver makes, then defers to the base for effort and optimization, so the
// base's order over nested streams and pictures shows up in the log.
class StandInStream : public OptimizableStream {
public:
    StandInStream(std::string name) : m_name(std::move(name)) {}
    // Deletion is logged as well, so the tests can check the order in which pictures and nested
    // streams are destroyed.
    ~StandInStream() override { g_scene->log.push_back(m_name + ".deleted"); }
    bool Encrypted() override
    {
        g_scene->log.push_back(m_name + ".Encrypted");
        return false;
    }
    void Read() override
    {
        g_scene->log.push_back(m_name + ".Read");
        if (m_onRead)
            m_onRead(*this);
    }
    unsigned int TotalEffort() const override
    {
        g_scene->log.push_back(m_name + ".TotalEffort");
        return OptimizableStream::TotalEffort();
    }
    bool Optimize(Settings* settings, Progress* progress) override
    {
        g_scene->log.push_back(m_name + ".Optimize");
        return OptimizableStream::Optimize(settings, progress);
    }
    void Write() override { g_scene->log.push_back(m_name + ".Write"); }

    std::string m_name;
    // A captureless lambda converts to this function pointer. Read calls it so that a test can add
    // pictures or nested streams during reading.
    void (*m_onRead)(StandInStream&) = nullptr;
};

// The factory registered for kind_PPTX. It records the paths it is given, and each inner stream
// adds picture c, worth 1000, when read, unless innerReadThrows is set.
IOptimizableStream* makeInner(const svstring& input, const svstring& output, Settings*, Progress*)
{
    g_scene->innerInput = input;
    g_scene->innerOutput = output;
    StandInStream* inner = new StandInStream("inner");
    inner->m_onRead = [](StandInStream& self) {
        if (g_scene->innerReadThrows)
            throw IOException(new StringErrorDetail(L"damaged embedded package"));
        addPicture(self, "c", 1000);
    };
    return inner;
}

// The outer document: pictures a (10 bytes) and b (20), an embedded presentation, and d (30).
struct OuterDeck {
    OuterDeck() : stream("outer")
    {
        stream.m_onRead = [](StandInStream& self) {
            addPicture(self, "a", 10);
            addPicture(self, "b", 20);
            self.Nested(*g_info, L"ppt/embeddings/Microsoft_PowerPoint_Presentation1.pptx", nullptr, nullptr);
            addPicture(self, "d", 30);
        };
        // A static member because the captureless read lambda cannot capture info; it points at
        // the most recently constructed deck.
        g_info = &info;
    }
    static NestedInfo* g_info;
    NestedInfo info;
    StandInStream stream;
};
NestedInfo* OuterDeck::g_info = nullptr;

class OptimizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_scene = &scene;
        NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, &makeInner);
    }
    void TearDown() override
    {
        // Unregisters the factory so that no later test reaches makeInner through a stale scene.
        NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, nullptr);
        g_scene = nullptr;
    }

    // The engine driver's sequence for a top-level stream; the result of Optimize.
    bool drive(OptimizableStream& stream)
    {
        // An encrypted stream ends the run with false before anything is read.
        if (stream.Encrypted())
            return false;
        stream.Read();
        effort = stream.TotalEffort();
        const bool completed = stream.Optimize(nullptr, nullptr);
        // Write runs only after a complete Optimize, so a cancelled run writes nothing.
        if (completed)
            stream.Write();
        return completed;
    }

    Scene scene;
    unsigned int effort = 0;
};

TEST_F(OptimizerTest, EmbeddedPackagesAreOptimizedAndWrittenBeforeThePictures)
{
    {
        OuterDeck deck;
        EXPECT_TRUE(drive(deck.stream));
        // The pictures give 10 + 20 + 30 + 1000 = 1060, where the 1000 is picture c inside the
        // embedded package.
        EXPECT_EQ(1060u, effort);
        EXPECT_EQ(deck.info.inputFile->name(), scene.innerInput);
        EXPECT_EQ(deck.info.outputFile->name(), scene.innerOutput);
        // The inner stream is read during the outer read. Effort is asked of the outer stream,
        // then the inner one. The inner stream and its picture are optimized and written before
        // any outer picture, and the outer stream is written last.
        const Log expected{"outer.Encrypted", "outer.Read",     "inner.Read",  "outer.TotalEffort", "inner.TotalEffort",
                           "outer.Optimize",  "inner.Optimize", "c.Optimize",  "inner.Write",       "a.Optimize",
                           "b.Optimize",      "d.Optimize",     "outer.Write"};
        EXPECT_EQ(expected, scene.log);
        scene.log.clear();
    }
    // Pictures first, then embedded streams with their own pictures.
    const Log deleted{"outer.deleted", "a.deleted", "b.deleted", "d.deleted", "inner.deleted", "c.deleted"};
    EXPECT_EQ(deleted, scene.log);
}

TEST_F(OptimizerTest, ACancelStopsTheRunBeforeAnythingIsWritten)
{
    struct Case {
        const char* cancels;
        Log afterOptimize; // what follows outer.Optimize
    };
    // Cancelling c stops the run before inner.Write. Cancelling b stops right after b, so d is
    // never optimized. Cancelling d stops after d, so outer.Write is missing.
    const Case cases[] = {
        {"c", {"inner.Optimize", "c.Optimize"}},
        {"b", {"inner.Optimize", "c.Optimize", "inner.Write", "a.Optimize", "b.Optimize"}},
        {"d", {"inner.Optimize", "c.Optimize", "inner.Write", "a.Optimize", "b.Optimize", "d.Optimize"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cancels);
        scene.log.clear();
        scene.cancelling = {c.cancels};
        OuterDeck deck;
        EXPECT_FALSE(drive(deck.stream));
        Log expected{"outer.Encrypted", "outer.Read", "inner.Read", "outer.TotalEffort", "inner.TotalEffort",
                     "outer.Optimize"};
        expected.insert(expected.end(), c.afterOptimize.begin(), c.afterOptimize.end());
        EXPECT_EQ(expected, scene.log);
    }
}

TEST_F(OptimizerTest, PicturesAreIndexedInOrderAndOwnedWithTheirPartFiles)
{
    svtrtest::ScopedTempDir dir;
    std::vector<std::string> files;
    bool destroyed[3] = {false, false, false};
    {
        StandInStream stream("doc");
        for (int i = 0; i < 3; ++i) {
            StandInPicture* picture = new StandInPicture("p" + std::to_string(i), nullptr, 1);
            picture->m_part = new TempFile(true);
            { TempFileOutputStream out(picture->m_part); out.write('x'); }
            files.push_back(narrow(picture->m_part->name()));
            picture->m_destroyed = &destroyed[i];
            // AddOptimizable hands out indices 0, 1, 2 in order of addition, and GetOptimizable
            // returns the same pointer for each.
            EXPECT_EQ(i, stream.AddOptimizable(picture));
            EXPECT_EQ(picture, stream.GetOptimizable(i));
        }
        // Both one past the end and negative indices throw std::out_of_range.
        EXPECT_THROW(stream.GetOptimizable(3), std::out_of_range);
        EXPECT_THROW(stream.GetOptimizable(-1), std::out_of_range);
        // While the stream lives, its pictures' part files still exist.
        EXPECT_TRUE(svtrtest::fileExists(files[2]));
    }
    // Destroying the stream destroyed every picture and removed every part file.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(destroyed[i]) << i;
        EXPECT_FALSE(svtrtest::fileExists(files[i])) << files[i];
    }
}

TEST_F(OptimizerTest, OnlyRegisteredPackageKindsBecomeStreams)
{
    NestedInfo info;
    {
        StandInStream stream("doc");
        // A .docx and a .bin have no registered factory, so neither creates a stream or logs
        // anything.
        stream.Nested(info, L"word/embeddings/Document.docx", nullptr, nullptr);
        stream.Nested(info, L"ppt/embeddings/oleObject1.bin", nullptr, nullptr);
        EXPECT_TRUE(scene.log.empty());
        // The upper-case PPSX extension is still taken as the registered PPTX kind and read at
        // once.
        stream.Nested(info, L"ppt/embeddings/SHOW.PPSX", nullptr, nullptr);
        EXPECT_EQ((Log{"inner.Read"}), scene.log);
        // The nested stream's picture c counts toward the outer stream's effort.
        EXPECT_EQ(1000u, stream.TotalEffort());

        NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, nullptr);
        stream.Nested(info, L"ppt/embeddings/Second.pptx", nullptr, nullptr);
        // After unregistering, Second.pptx creates no stream; the only new entries come from the
        // TotalEffort call above.
        EXPECT_EQ((Log{"inner.Read", "doc.TotalEffort", "inner.TotalEffort"}), scene.log);
    }
    // Kinds 0 and 4 are rejected with std::invalid_argument.
    EXPECT_THROW(NestedStreamFactory::Register(0, &makeInner), std::invalid_argument);
    EXPECT_THROW(NestedStreamFactory::Register(4, &makeInner), std::invalid_argument);
}

// A link of a chain of packages, each holding the next, twelve deep in all.
IOptimizableStream* makeLink(const svstring&, const svstring&, Settings*, Progress*)
{
    StandInStream* link = new StandInStream("link");
    link->m_onRead = [](StandInStream& self) {
        g_scene->log.push_back("depth " + std::to_string(self.NestingDepth()));
        // Each link would keep nesting until depth 12 unless something stops it first.
        if (self.NestingDepth() >= 12)
            return;
        NestedInfo info;
        self.Nested(info, L"ppt/embeddings/Microsoft_PowerPoint_Presentation1.pptx", nullptr, nullptr);
    };
    return link;
}

TEST_F(OptimizerTest, PackagesInsidePackagesEndEightLevelsDown)
{
    NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, &makeLink);
    StandInStream top("top");
    top.m_onRead = [](StandInStream& self) {
        NestedInfo info;
        self.Nested(info, L"ppt/embeddings/Microsoft_PowerPoint_Presentation1.pptx", nullptr, nullptr);
    };
    EXPECT_TRUE(drive(top));
    EXPECT_EQ(0, top.NestingDepth());
    Log depths;
    for (const std::string& entry : scene.log)
        if (entry.compare(0, 6, "depth ") == 0)
            depths.push_back(entry);
    // Only depths 1 to 8 are read, so nesting below eight levels creates no further stream, and
    // the run still completes.
    const Log expected{"depth 1", "depth 2", "depth 3", "depth 4", "depth 5", "depth 6", "depth 7", "depth 8"};
    EXPECT_EQ(expected, depths);
}

TEST_F(OptimizerTest, AnEmbeddedStreamThatFailsToReadIsStillOwned)
{
    scene.innerReadThrows = true;
    NestedInfo info;
    {
        StandInStream stream("doc");
        // The read failure propagates from Nested, yet the inner stream is still destroyed along
        // with doc, right after doc's own deletion.
        EXPECT_THROW(stream.Nested(info, L"ppt/embeddings/broken.pptx", nullptr, nullptr), IOException);
        scene.log.clear();
    }
    EXPECT_EQ((Log{"doc.deleted", "inner.deleted"}), scene.log);
}

TEST_F(OptimizerTest, AnEmptyDocumentCompletesWithNoEffortAndHasNoResolution)
{
    StandInStream stream("doc");
    EXPECT_TRUE(drive(stream));
    EXPECT_EQ(0u, effort);
    try {
        // An empty stream completes with zero effort, but asking it for a resolution throws an
        // Exception whose detail carries the message checked below.
        stream.DotsPerInch();
        FAIL() << "a stream without a resolution answered";
    } catch (const Exception& e) {
        ASSERT_NE(nullptr, e.detail());
        EXPECT_EQ(L"Method OptimizableStream::DotsPerInch() not implemented!", e.detail()->description());
    }
}

} // namespace
