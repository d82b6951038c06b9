// Presentations embedded in a presentation: found among the embedded objects, extracted
// (inflating no further than the size they declare), optimized and written back compressed;
// every object that is no usable presentation is left exactly as it was.
#include "PptBytes.h"
#include "TestSupport.h"
#include "w_Support.h"
#include "w_TestSettings.h"

#include "foundation/Compatibility.h"
#include "ppt/Document.h"
#include "ppt/EmbeddedPPT.h"
#include "ppt/PowerPointPresentation.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <memory>

using namespace svtrengine;
using namespace ppttest;

namespace {

// Every call writes to the same temp file name and overwrites the last one, so callers keep the
// returned bytes rather than the file.
Bytes presentationBytes(const svtrtest::ScopedTempDir& tmp, uint32_t token, const Bytes& root,
                        const std::vector<Bytes>& objects = {})
{
    const std::string path = tmp.file("inner-made.ppt");
    wtest::writePresentation(path, token, root, objects);
    return svtrtest::readFile(path);
}

// A holder whose persist id 2 is the storage record of its one embedded object.
void writeHolder(const std::string& path, const Bytes& storageRecord, uint32_t exObjType = 0)
{
    // writePresentation gives the first extra object persist id 2, so the ExObjList's reference to
    // storage id 2 lands on storageRecord. exObjType passes through to the object atom; the
    // linked-object case uses 1.
    wtest::writePresentation(path, wtest::plainToken, documentContainer(5760, 4320, {wtest::exObjList(2, exObjType)}),
                             {storageRecord});
}

struct Found {
    // Declared after the presentation: the objects refer to its records, so they go first.
    std::unique_ptr<PowerPointPresentation> top;
    // Filled by embeddedObject. One element can hold several presentations or none, so its size is
    // not the number found: in the nested test there are three elements but two presentations.
    EmbeddedPPTList list;
    // Sums presentations() over every element, so presentations at every nesting level are
    // counted, not list entries.
    size_t found() const
    {
        size_t n = 0;
        for (const auto& e : list)
            n += e->presentations().size();
        return n;
    }
    // Looks up persist id 2 in the persist directory and indexes the document's record array with
    // it; only meaningful for holders from writeHolder, and top must be set.
    Record* storageRecord() const
    {
        Document* doc = top->document();
        return doc->ptrRecord()[doc->persistDirectory()->entry(2)->recordIndex];
    }
};

// On failure, ASSERT_TRUE returns only from search, so the caller goes on with an empty list and
// its own expectations fail.
void search(Found& run, const std::string& in, const std::string& out, Settings* settings, Progress* progress)
{
    run.top.reset(new PowerPointPresentation(wide(in), wide(out)));
    ASSERT_TRUE(run.top->usable());
    run.top->embeddedObject(settings, progress, run.list);
}

// As the run does it: the last element first; false at the first cancel.
bool optimizeAll(Found& run)
{
    // Elements in front of the one that cancels are never optimized.
    for (auto it = run.list.rbegin(); it != run.list.rend(); ++it)
        if (!(*it)->optimize())
            return false;
    return true;
}

// size is the bound given to uncompress. Data that inflates past it makes uncompress fail and the
// EXPECT report it. n is cut to the length actually produced, so the caller can compare it with
// the declared size.
Bytes inflate(const Bytes& z, size_t size)
{
    Bytes out(size);
    uLongf n = static_cast<uLongf>(size);
    EXPECT_EQ(Z_OK, uncompress(out.data(), &n, z.data(), static_cast<uLong>(z.size())));
    out.resize(n);
    return out;
}

// The storage record of persist id 2 in a written holder: instance, declared size, data.
struct StoredObject {
    // The 12 bits above the 4-bit version in the header's first little-endian word; a compressed
    // object reads 1.
    unsigned instance = 0;
    // The bytes after the 8-byte header, as many as the header's length field gives.
    Bytes body;
};
// Takes the second top-level record. documentStream writes the root first and the objects after
// it, so this is the record with persist id 2. tmp is not used.
StoredObject storedObject(const std::string& path, const svtrtest::ScopedTempDir& tmp)
{
    const Bytes stream = readStream(path, L"PowerPoint Document");
    const auto top = wtest::topLevelRecords(stream);
    // Objects 1 and 2, then the directory and the edit.
    EXPECT_EQ(4u, top.size());
    EXPECT_EQ(0x1011, top.at(1).second);
    (void)tmp;
    StoredObject o;
    const uint32_t at = top.at(1).first;
    // Example: header bytes 0x10, 0x00 give 0x10 >> 4 | 0 << 4 = 1.
    o.instance = stream.at(at) >> 4 | stream.at(at + 1) << 4;
    o.body.assign(stream.begin() + at + 8, stream.begin() + at + 8 + get32(stream, at + 4));
    return o;
}

} // namespace

TEST(EmbeddedPPT, OnlyUsablePresentationsThatInflateWithinTheirDeclaredSizeAreTaken)
{
    svtrtest::ScopedTempDir tmp;
    const Bytes inner = presentationBytes(tmp, wtest::plainToken, documentContainer(5760, 4320));
    // Cutting 40 bytes off the end and rewriting the length field leaves a record that still
    // parses but holds a truncated zlib stream. Only the low two length bytes are rewritten, which
    // holds while the original length fits in 16 bits.
    Bytes damaged = wtest::exOleObjStg(inner, true);
    damaged.resize(damaged.size() - 40);
    damaged[4] = static_cast<unsigned char>(damaged.size() - 8);
    damaged[5] = static_cast<unsigned char>((damaged.size() - 8) >> 8);
    // A compound file that is no presentation, used as the embedded storage of the workbook case.
    writeCompound(tmp.file("workbook.xls"), {{L"Workbook", Bytes(600, 1)}});
    struct Case {
        const char* name;
        Bytes storage;
        uint32_t exObjType;
        // Number of presentations search should find; when it is 1, the storage record also gets a
        // temp file.
        size_t found;
    } cases[] = {
        {"compressed presentation", wtest::exOleObjStg(inner, true), 0, 1},
        {"uncompressed presentation", wtest::exOleObjStg(inner, false), 0, 1},
        {"encrypted presentation (kept unchanged)",
         wtest::exOleObjStg(presentationBytes(tmp, wtest::encryptedToken, documentContainer(5760, 4320)), true), 0, 1},
        {"linked object", wtest::exOleObjStg(inner, true), 1, 0},
        {"inflates past its declared size", wtest::exOleObjStg(inner, true, static_cast<int64_t>(inner.size()) - 1),
         0, 0},
        {"damaged zlib data", damaged, 0, 0},
        {"workbook", wtest::exOleObjStg(svtrtest::readFile(tmp.file("workbook.xls")), true), 0, 0},
        {"unknown header token",
         wtest::exOleObjStg(presentationBytes(tmp, 0x12345678, documentContainer(5760, 4320)), true), 0, 0},
    };
    // Settings are not frozen and progress never cancels; both are shared by all cases.
    wtest::TestSettings settings;
    wtest::TestProgress progress;
    for (const Case& c : cases) {
        // Each case overwrites holder.ppt. The previous Found was destroyed at the end of the last
        // iteration, so nothing still reads the old file.
        writeHolder(tmp.file("holder.ppt"), c.storage, c.exObjType);
        Found run;
        search(run, tmp.file("holder.ppt"), tmp.file("out.ppt"), &settings, &progress);
        EXPECT_EQ(c.found, run.found()) << c.name;
        // Only a presentation taken gets a new body for its storage record.
        EXPECT_EQ(c.found == 1, run.storageRecord()->hasTempFile()) << c.name;
    }
}

TEST(EmbeddedPPT, ObjectLeftOutIsWrittenBackByteForByte)
{
    svtrtest::ScopedTempDir tmp;
    const Bytes inner = presentationBytes(tmp, wtest::plainToken, documentContainer(5760, 4320));
    // Declared one byte short of the data, so the object inflates past its declared size and is
    // not taken.
    const Bytes storage = wtest::exOleObjStg(inner, true, static_cast<int64_t>(inner.size()) - 1);
    writeHolder(tmp.file("holder.ppt"), storage);
    wtest::TestSettings settings;
    wtest::TestProgress progress;
    Found run;
    search(run, tmp.file("holder.ppt"), tmp.file("out.ppt"), &settings, &progress);
    ASSERT_TRUE(optimizeAll(run));
    ASSERT_TRUE(run.top->optimize(&settings, &progress));
    run.top->write(nullptr);
    const StoredObject o = storedObject(tmp.file("out.ppt"), tmp);
    // Compares against the record as built, minus its 8-byte header: declared size and zlib data
    // come back unchanged.
    EXPECT_EQ(Bytes(storage.begin() + 8, storage.end()), o.body);
}

TEST(EmbeddedPPT, NestedPresentationsAreWrittenInnermostFirstAndCompressed)
{
    svtrtest::ScopedTempDir tmp;
    // The innermost stored uncompressed: it comes back compressed all the same.
    const Bytes innermost = presentationBytes(tmp, wtest::plainToken, documentContainer(5760, 4320));
    // The middle presentation carries the innermost as its persist id 2, stored uncompressed.
    const Bytes middle = presentationBytes(tmp, wtest::plainToken,
                                           documentContainer(5760, 4320, {wtest::exObjList(2)}),
                                           {wtest::exOleObjStg(innermost, false)});
    writeHolder(tmp.file("holder.ppt"), wtest::exOleObjStg(middle, true));
    wtest::TestSettings settings;
    wtest::TestProgress progress;
    {
        // Scoped so the presentation and its objects are destroyed before out.ppt is read back.
        Found run;
        search(run, tmp.file("holder.ppt"), tmp.file("out.ppt"), &settings, &progress);
        // Three list elements hold two presentations, so element count and found count differ.
        ASSERT_EQ(3u, run.list.size());
        EXPECT_EQ(2u, run.found());
        ASSERT_TRUE(optimizeAll(run));
        ASSERT_TRUE(run.top->optimize(&settings, &progress));
        run.top->write(nullptr);
    }
    // Each level inflates to exactly its declared size and reads as a presentation.
    std::string path = tmp.file("out.ppt");
    // Level 0 reads the middle object from out.ppt and saves it as level0.ppt; level 1 reads the
    // innermost out of that file.
    for (int level = 0; level < 2; ++level) {
        const StoredObject o = storedObject(path, tmp);
        // Instance 1 marks a compressed object, even at level 1, where the input stored it
        // uncompressed.
        ASSERT_EQ(1u, o.instance) << level;
        const uint32_t declared = get32(o.body, 0);
        // The 16 spare bytes make an object that inflates past its declared size show up as a size
        // mismatch, not only as a zlib error.
        const Bytes storage = inflate(Bytes(o.body.begin() + 4, o.body.end()), declared + 16);
        EXPECT_EQ(declared, storage.size());
        path = tmp.file("level" + std::to_string(level) + ".ppt");
        svtrtest::writeFile(path, storage);
        PowerPointPresentation ppt(wide(path), wide(tmp.file("unused.ppt")));
        EXPECT_TRUE(ppt.usable()) << level;

    }
}

TEST(EmbeddedPPT, EmbeddedPicturesShrinkAndACancelLeavesTheObjectAsItWas)
{
    svtrtest::ScopedTempDir tmp;
    const Bytes photo = svtrtest::readFile(svtrtest::testdataDir() + "/ppt/w/photo.ppt");
    const Bytes storage = wtest::exOleObjStg(photo, true);
    writeHolder(tmp.file("holder.ppt"), storage);
    wtest::TestSettings settings;
    {
        // With cancelAt 1, the first update call reports cancel.
        wtest::TestProgress cancelling(1);
        Found run;
        search(run, tmp.file("holder.ppt"), tmp.file("out.ppt"), &settings, &cancelling);
        ASSERT_EQ(1u, run.found());
        EXPECT_FALSE(optimizeAll(run));
        // After a cancel, the storage record keeps its original body.
        EXPECT_FALSE(run.storageRecord()->hasTempFile());
    }
    wtest::TestProgress progress;
    {
        Found run;
        search(run, tmp.file("holder.ppt"), tmp.file("out.ppt"), &settings, &progress);
        // announced grows only through size calls, so search must have announced work for the
        // embedded pictures.
        EXPECT_GT(progress.announced, 0u);
        ASSERT_TRUE(optimizeAll(run));
        ASSERT_TRUE(run.top->optimize(&settings, &progress));
        // A tagged write, unlike the write(nullptr) calls in the other tests.
        run.top->write(&settings);
    }
    const StoredObject o = storedObject(tmp.file("out.ppt"), tmp);
    // Inflated with exactly the declared size as the bound, so any overshoot fails the EXPECT
    // inside inflate.
    const Bytes inner = inflate(Bytes(o.body.begin() + 4, o.body.end()), get32(o.body, 0));
    EXPECT_LT(inner.size(), photo.size() / 2);
    svtrtest::writeFile(tmp.file("inner.ppt"), inner);
    EXPECT_LT(readStream(tmp.file("inner.ppt"), L"Pictures").size(),
              readStream(svtrtest::testdataDir() + "/ppt/w/photo.ppt", L"Pictures").size() / 2);
    PowerPointPresentation ppt(wide(tmp.file("inner.ppt")), wide(tmp.file("unused.ppt")));
    EXPECT_TRUE(ppt.usable());
}

TEST(EmbeddedPPT, PicturesAreCountedOncePerWrittenPresentationAtEveryDepth)
{
    // counted.ppt: one picture optimized, one skipped, one unchanged.
    const Bytes counted = svtrtest::readFile(svtrtest::testdataDir() + "/stats/counted.ppt");
    struct Case {
        const char* name;
        int depth;     // 1: the holder embeds counted.ppt; 2: it embeds a holder of it
        int cancelAt;  // 0: never
        PictureCounts expected;
    } cases[] = {
        {"embedded", 1, 0, {1, 1, 1}},
        {"embedded in an embedded holder", 2, 0, {1, 1, 1}},
        {"cancelled", 1, 1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        svtrtest::ScopedTempDir tmp;
        Bytes inner = counted;
        // Depth 1 skips the loop. Depth 2 wraps counted.ppt in one middle holder, whose whole file
        // becomes the next inner bytes.
        for (int level = 1; level < c.depth; ++level) {
            writeHolder(tmp.file("middle.ppt"), wtest::exOleObjStg(inner, true));
            inner = svtrtest::readFile(tmp.file("middle.ppt"));
        }
        writeHolder(tmp.file("holder.ppt"), wtest::exOleObjStg(inner, true));
        wtest::TestSettings settings;
        wtest::TestProgress progress(c.cancelAt);
        Found run;
        search(run, tmp.file("holder.ppt"), tmp.file("out.ppt"), &settings, &progress);
        // One presentation is found per level.
        ASSERT_EQ(static_cast<size_t>(c.depth), run.found());
        EXPECT_EQ(c.cancelAt == 0, optimizeAll(run));
        // A cancelled run sums to zero, so a cancelled object reports no picture counts.
        PictureCounts sum;
        for (const auto& e : run.list)
            sum += e->pictureCounts();
        EXPECT_EQ(c.expected.optimized, sum.optimized);
        EXPECT_EQ(c.expected.skipped, sum.skipped);
        EXPECT_EQ(c.expected.unchanged, sum.unchanged);
        if (c.cancelAt == 0) {
            // The holder shows no picture of its own.
            ASSERT_TRUE(run.top->optimize(&settings, &progress));
            EXPECT_TRUE(run.top->pictureCounts() == PictureCounts());
        }
    }
}
