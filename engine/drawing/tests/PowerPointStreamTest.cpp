// Whole "PowerPoint Document" streams of real files: LibreOffice-made fixtures and the shared
// corpus. The streams are copied out of the compound files with olefile so that these tests
// depend only on the drawing layer.
#include "RecordBytes.h"
#include "PptFiles.h"
#include "TestSupport.h"

#include "drawing/ClientAnchor.h"
#include "drawing/FileBlipStoreEntry.h"
#include "drawing/GroupContainer.h"
#include "drawing/Properties.h"
#include "drawing/RecordList.h"
#include "foundation/Exception.h"
#include "foundation/Streams.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>

using namespace svtrengine;
using namespace drawingtest;

namespace {

// The document stream of a .ppt in a plain file; false when the file has none.
bool extractDocument(const std::string& ppt, const std::string& target)
{
    // The script's exit code 2 means the file has no such stream; any other nonzero code is an
    // error.
    const std::string script = svtrtest::testdataDir() + "/drawing/extract_stream.py";
    const svtrtest::CommandResult r = svtrtest::run(std::string(svtrtest::python()) + " " + svtrtest::shellQuote(script) + " "
                                                    + svtrtest::shellQuote(ppt) + " 'PowerPoint Document' "
                                                    + svtrtest::shellQuote(target));
    if (r.exitCode == 2)
        return false;
    if (r.exitCode != 0)
        throw std::runtime_error("extract_stream.py failed: " + r.output);
    return true;
}

// What the drawing layer makes of a document stream, built the way the document reader does:
// blip store entries, groups and their scales, and one property table per shape.
struct DrawingScan {
    // Walks the records once, in order. fsp remembers the latest FSP so it can be paired with the
    // next property table, and each group is kept with its container level so later shapes can
    // combine the scales of the groups around them.
    DrawingScan(InputStream& in, const RecordVector& records)
    {
        PowerPointClientAnchorReader reader;
        std::vector<std::pair<GroupContainer, int>> groups;
        Record* fsp = nullptr;
        MSOPOINT slideSize{0, 0};
        for (size_t i = 0; i < records.size(); ++i) {
            Record* r = records[i];
            switch (r->type()) {
            case 0x03E9: {
                const Bytes size = bodyOf(in, r, 8);
                // The first 8 body bytes are read as two little-endian 32-bit values, and this
                // slide size is used for every later shape.
                slideSize = MSOPOINT{static_cast<int32_t>(size[0] | size[1] << 8 | size[2] << 16 | size[3] << 24),
                                     static_cast<int32_t>(size[4] | size[5] << 8 | size[6] << 16 | size[7] << 24)};
                break;
            }
            case 0xF007: {
                std::unique_ptr<FileBlipStoreEntry> entry(new FileBlipStoreEntry());
                entry->read(&in, r->bitOffset(), r->length());
                entry->type(static_cast<MSOBLIPTYPE>(r->instance()));
                // Entries are appended in record order, so entry n sits at index n - 1, matching
                // the numbers that shapes name.
                blips.push_back(std::move(entry));
                break;
            }
            case 0xF003:
                groups.emplace_back(GroupContainer(in, records, i, &reader), r->containerLevel());
                break;
            case 0xF00A:
                fsp = r;
                break;
            case 0xF00B: {
                // Steps back to the nearest container at or before the table, stopping at index 0.
                size_t c = i;
                while (c > 0 && !records[c]->container())
                    --c;
                int level = records[c]->containerLevel();
                double sx = 1.0, sy = 1.0;
                // Scans from the latest group backwards and takes each group whose level is below
                // the current one, lowering the level each time, so each level contributes one
                // factor. A shape container at level 4 inside groups at levels 3 and 2 gets the
                // product of those two scales.
                for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
                    if (g->second < level) {
                        level = g->second;
                        sx *= g->first.scaleX();
                        sy *= g->first.scaleY();
                    }
                }
                try {
                    shapes.emplace_back(new Properties(in, r, fsp, slideSize, sx, sy, &reader));
                } catch (const PropertySizeException&) {
                    throw;
                } catch (const Exception&) {
                    ++droppedShapes;
                }
                // Cleared so an FSP is never reused for a later table.
                fsp = nullptr;
                break;
            }
            default:
                break;
            }
        }
    }
    static Bytes bodyOf(InputStream& in, const Record* r, unsigned long n)
    {
        Bytes b(n);
        // bitOffset is taken as the body's start.
        in.seek(static_cast<int>(r->bitOffset()), 0);
        // Fails when the atom is shorter than n or the stream returns fewer bytes.
        if (r->length() < n || in.read(b.data(), n) != n)
            throw IOException(new StringErrorDetail(L"short atom"));
        return b;
    }

    std::vector<std::unique_ptr<FileBlipStoreEntry>> blips;
    std::vector<std::unique_ptr<Properties>> shapes;
    int droppedShapes = 0;
};

// A document stream read from a file.
struct DocumentStream {
    // bytes is declared before in, so it is filled before in is built over its data.
    explicit DocumentStream(const std::string& path)
        : bytes(svtrtest::readFile(path)), in(bytes.data(), bytes.size())
    {
        RecordList::readStream(in, static_cast<uint32_t>(bytes.size()), list.records());
    }
    Bytes write()
    {
        MemoryOutputStream out;
        // Bodies are copied from in, the reader over the original bytes.
        RecordList::writeRecords(list.records(), out, in);
        return out.data();
    }
    Bytes bytes;
    MemoryInputStream in;
    RecordList list;
};

std::vector<std::string> fixtures()
{
    return svtrtest::pptFilesBelow(svtrtest::testdataDir() + "/drawing");
}

} // namespace

TEST(PowerPointStream, EveryPlainFileReadsConsistentlyAndWritesBackUnchanged)
{
    std::vector<std::string> files = fixtures();
    // Exactly two LibreOffice fixtures sit below the test data directory.
    EXPECT_EQ(files.size(), 2u);
    const std::vector<std::string> corpus = svtrtest::pptFilesBelow(svtrtest::corpusDir());
    ASSERT_GE(corpus.size(), 25u) << "the corpus holds fewer .ppt files than expected";
    for (const std::string& f : corpus)
        if (svtrtest::isPlainPpt(f))
            files.push_back(f);

    svtrtest::ScopedTempDir tmp;
    size_t shapes = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string stream = tmp.file("document.bin");
        ASSERT_TRUE(extractDocument(file, stream));
        try {
            DocumentStream doc(stream);
            // An empty string from checkTree means the tree is consistent.
            EXPECT_EQ(checkTree(doc.list.records(), static_cast<uint32_t>(doc.bytes.size())), "");
            // Reading and writing again must reproduce the stream byte for byte.
            EXPECT_TRUE(doc.write() == doc.bytes) << "written stream differs";
            DrawingScan scan(doc.in, doc.list.records());
            EXPECT_EQ(scan.droppedShapes, 0);
            for (const auto& shape : scan.shapes) {
                const int blip = shape->getBlipID();
                // A shape may name at most as many blips as there are entries.
                EXPECT_LE(blip, static_cast<int>(scan.blips.size()));
            }
            shapes += scan.shapes.size();
        } catch (const Exception& e) {
            ADD_FAILURE() << std::string(e.description().begin(), e.description().end());
        }
    }
    // Over all files, more than 500 shapes must have been read.
    EXPECT_GT(shapes, 500u);
}

TEST(PowerPointStream, DamagedOrForeignFilesFailCleanly)
{
    const std::vector<std::string> corpus = svtrtest::pptFilesBelow(svtrtest::corpusDir());
    svtrtest::ScopedTempDir tmp;
    size_t seen = 0;
    for (const std::string& file : corpus) {
        if (svtrtest::isPlainPpt(file))
            continue;
        ++seen;
        SCOPED_TRACE(file);
        const std::string stream = tmp.file("document.bin");
        // Files without a document stream are skipped but still counted as seen.
        if (!extractDocument(file, stream))
            continue;
        try {
            DocumentStream doc(stream);
            // Read after all: then it must be consistent.
            EXPECT_EQ(checkTree(doc.list.records(), static_cast<uint32_t>(doc.bytes.size())), "");
            EXPECT_TRUE(doc.write() == doc.bytes);
        } catch (const IOException&) {
        }
    }
    // Every listed non-plain file must have been visited.
    EXPECT_EQ(seen, svtrtest::kNotPlainPpt.size());
}

TEST(PowerPointStream, FixtureShapesHaveTheirPicturesCropsAndSizes)
{
    svtrtest::ScopedTempDir tmp;
    ASSERT_TRUE(extractDocument(svtrtest::testdataDir() + "/drawing/shapes.ppt", tmp.file("d.bin")));
    DocumentStream doc(tmp.file("d.bin"));
    DrawingScan scan(doc.in, doc.list.records());
    ASSERT_EQ(scan.blips.size(), 2u);
    for (const auto& blip : scan.blips) {
        EXPECT_TRUE(blip->valid());
        EXPECT_EQ(blip->type(), msoblipPNG);
    }

    // Sizes in master units (576 an inch) of the generator's frames.
    const double unitsPerCm = 576 / 2.54;
    std::vector<std::pair<double, double>> redSizes;
    int cropped = 0;
    for (const auto& shape : scan.shapes) {
        const MSORECT a = shape->anchor();
        // Pictures of blip 1 are recorded in centimetres to compare with the generator's frame
        // sizes.
        if (shape->getBlipID() == 1)
            redSizes.emplace_back((a.right - a.left) / unitsPerCm, (a.bottom - a.top) / unitsPerCm);
        MSORECT crop;
        if (!shape->crop(crop))
            continue;
        ++cropped;
        EXPECT_EQ(shape->getBlipID(), 2);
        // fo:clip of 0.1, 0.3, 0.2, 0.4 cm on a 160 x 240 pixel picture (4.233 x 6.35 cm).
        EXPECT_NEAR(crop.top / 65536.0, 0.1 / 6.35, 1e-3);
        EXPECT_NEAR(crop.right / 65536.0, 0.3 / 4.2333, 1e-3);
        EXPECT_NEAR(crop.bottom / 65536.0, 0.2 / 6.35, 1e-3);
        EXPECT_NEAR(crop.left / 65536.0, 0.4 / 4.2333, 1e-3);
    }
    EXPECT_EQ(cropped, 1);
    // Sorted ascending, so the 3 × 2 cm picture comes before the 6 × 4 cm one.
    std::sort(redSizes.begin(), redSizes.end());
    ASSERT_EQ(redSizes.size(), 2u);
    // One picture in a group inside a group, one on the slide.
    EXPECT_NEAR(redSizes[0].first, 3.0, 0.05);
    EXPECT_NEAR(redSizes[0].second, 2.0, 0.05);
    EXPECT_NEAR(redSizes[1].first, 6.0, 0.05);
    EXPECT_NEAR(redSizes[1].second, 4.0, 0.05);
}

TEST(PowerPointStream, AddedCropGrowsTheEnclosingContainers)
{
    svtrtest::ScopedTempDir tmp;
    ASSERT_TRUE(extractDocument(svtrtest::testdataDir() + "/drawing/shapes.ppt", tmp.file("d.bin")));
    DocumentStream doc(tmp.file("d.bin"));
    RecordVector& records = doc.list.records();
    DrawingScan scan(doc.in, records);
    Properties* target = nullptr;
    MSORECT crop;
    for (const auto& shape : scan.shapes)
        if (shape->getBlipID() == 1 && !shape->crop(crop))
            target = shape.get();
    ASSERT_NE(target, nullptr);

    Record* opt = target->getRecord();
    // bitOffset is the body's start, so subtracting 8 gives the table's header position.
    const uint32_t optStart = opt->bitOffset() - 8;
    std::vector<uint32_t> lengths;
    std::vector<bool> encloses;
    for (Record* r : records) {
        lengths.push_back(r->length());
        // A container encloses the table when its body range holds the header's start.
        encloses.push_back(r->container() && r->bitOffset() <= optStart && optStart < r->bitOffset() + r->length());
    }
    ASSERT_GE(std::count(encloses.begin(), encloses.end(), true), 4);

    target->crop(0.1, 0.05, 0.2, 0.15);
    // update reports the 24 bytes added. The table and every enclosing container grow by exactly
    // that much, and every other record keeps its length.
    EXPECT_EQ(target->update(records), 24);
    for (size_t i = 0; i < records.size(); ++i) {
        const bool grows = encloses[i] || records[i] == opt;
        EXPECT_EQ(records[i]->length(), lengths[i] + (grows ? 24u : 0u)) << "record " << i;
    }

    // Written and read again: consistent, 24 bytes longer, the same records, the crop there.
    const Bytes written = doc.write();
    EXPECT_EQ(written.size(), doc.bytes.size() + 24);
    MemoryInputStream in(written.data(), written.size());
    RecordList again;
    RecordList::readStream(in, static_cast<uint32_t>(written.size()), again.records());
    EXPECT_EQ(checkTree(again.records(), static_cast<uint32_t>(written.size())), "");
    ASSERT_EQ(again.records().size(), records.size());
    // The reread list has the same records in the same order, so opt's index carries over.
    const size_t index = static_cast<size_t>(std::find(records.begin(), records.end(), opt) - records.begin());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(again.records()[i]->type(), records[i]->type());
        EXPECT_EQ(again.records()[i]->length(), records[i]->length());
    }
    Properties reread(in, again.records()[index], nullptr, MSOPOINT{0, 0}, 1, 1, nullptr);
    ASSERT_TRUE(reread.crop(crop));
    // Each fraction is multiplied by 65536 and truncated: 0.1 gives 6553, 0.05 gives 3276, 0.2
    // gives 13107 and 0.15 gives 9830.
    EXPECT_EQ(crop, (MSORECT{6553, 3276, 13107, 9830}));
    EXPECT_EQ(reread.getBlipID(), 1);
}

TEST(PowerPointStream, DamagedCopiesOfAFixtureEndInAnExceptionOrReadConsistently)
{
    svtrtest::ScopedTempDir tmp;
    ASSERT_TRUE(extractDocument(svtrtest::testdataDir() + "/drawing/shapes.ppt", tmp.file("d.bin")));
    const Bytes original = svtrtest::readFile(tmp.file("d.bin"));
    // A fixed seed makes the same 300 damaged copies on every run.
    std::mt19937 random(17);
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes bytes = original;
        // Overwrite a few bytes with values that make lengths and types go wild.
        for (int n = 0; n < 3; ++n) {
            // Stays at least 4 bytes from the end, so the 4-byte overwrite fits.
            const size_t at = random() % (bytes.size() - 4);
            // Every third round writes values within 16 of 0xFFFFFFFF to push lengths toward
            // overflow. The other rounds write random words.
            const uint32_t value = (round % 3 == 0) ? 0xFFFFFFF0u + (random() % 16) : static_cast<uint32_t>(random());
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
        }
        MemoryInputStream in(bytes.data(), bytes.size());
        RecordList list;
        try {
            RecordList::readStream(in, static_cast<uint32_t>(bytes.size()), list.records());
        } catch (const IOException&) {
            ++refused;
            continue;
        }
        // A copy that reads without error must still pass checkTree and write back unchanged.
        EXPECT_EQ(checkTree(list.records(), static_cast<uint32_t>(bytes.size())), "") << "round " << round;
        MemoryOutputStream out;
        RecordList::writeRecords(list.records(), out, in);
        EXPECT_TRUE(out.data() == bytes) << "round " << round;
        try {
            // Scanning the drawing may still refuse the copy with any Exception, which also counts
            // as refused.
            DrawingScan scan(in, list.records());
        } catch (const Exception&) {
            ++refused;
        }
    }
    // At least one of the 300 copies must be refused.
    EXPECT_GT(refused, 0);
}
