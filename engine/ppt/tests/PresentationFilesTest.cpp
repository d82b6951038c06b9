// Whole presentations: LibreOffice-made fixtures and the shared corpus. Every plain .ppt
// reads (edit chain, persist directory, blip store, blips whose identifiers are the MD4
// digests of their data), its Pictures stream is written back byte for byte, and with one
// picture replaced every blip store entry still points at a picture of its type and size.
// Damaged files fail with an exception.
#include "PptBytes.h"
#include "PptFiles.h"
#include "TestSupport.h"

#include "drawing/FileBlipStoreEntry.h"
#include "foundation/Digest.h"
#include "foundation/Exception.h"
#include "foundation/TempFile.h"
#include "foundation/ZlibStreams.h"
#include "ppt/CurrentUser.h"
#include "ppt/Document.h"
#include "ppt/Pictures.h"
#include "storage/OLEStorage.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <map>
#include <set>

using namespace svtrengine;
using namespace ppttest;

namespace {

// The Current User token a presentation must carry to be read here; with any other token
// ReadPresentation throws std::runtime_error before the document is read, and the encrypted files
// below carry a different one.
const uint32_t plainToken = 0xE391C05F;

// The file's folder and name: "poi/pictures.ppt".
std::string shortName(const std::string& path)
{
    // For "/corpus/poi/pictures.ppt" the last slash precedes "pictures.ppt" and the search from
    // just before it finds the one before "poi", giving "poi/pictures.ppt", the form of the keys
    // in the expected map below. With no slash at all both searches return npos, npos + 1 wraps to
    // 0, and the whole path is kept.
    const size_t slash = path.rfind('/');
    return path.substr(slash == 0 ? 0 : path.rfind('/', slash - 1) + 1);
}

std::vector<std::string> plainFiles()
{
    std::vector<std::string> files;
    for (const char* fixture : {"shared_pictures.ppt", "text.ppt"})
        files.push_back(svtrtest::testdataDir() + "/ppt/" + fixture);
    // The two fixtures come first; corpus files are added only when isPlainPpt accepts them.
    const std::vector<std::string> corpus = svtrtest::pptFilesBelow(svtrtest::corpusDir());
    // Guards against a missing or moved corpus quietly shrinking the run to the two fixtures.
    EXPECT_GE(corpus.size(), 25u) << "the corpus holds fewer .ppt files than expected";
    for (const std::string& f : corpus)
        if (svtrtest::isPlainPpt(f))
            files.push_back(f);
    return files;
}

// One presentation read the way the driver reads it.
struct ReadPresentation {
    // All three readers are built on the opened storage before either check, and the pictures are
    // read last because they are looked up through the document's blip store entries. Both
    // rejections throw std::runtime_error rather than the engine's Exception, which is why the
    // damaged-copies test catches both.
    explicit ReadPresentation(const std::string& path)
    {
        storage.open(wide(path));
        user.reset(new CurrentUser(storage));
        document.reset(new Document(storage));
        pictures.reset(new Pictures(storage));
        if (user->magicNumber() != plainToken)
            throw std::runtime_error("not a plain presentation");
        if (!document->read(user->offsetToCurrentEdit()))
            throw std::runtime_error("first persist object is no DocumentContainer");
        pictures->read(document.get());
    }
    // Writes the Pictures stream into a new compound file and returns it.
    Bytes writePictures(const std::string& out)
    {
        // The same storage object is switched to a new file, so this can run only after the
        // constructor has read everything it needs from the input.
        storage.create(wide(out));
        pictures->write(storage, document.get());
        pictures->close();
        storage.commit();
        // The stream is read back from the committed file, so callers compare what was actually
        // stored.
        return readStream(out, L"Pictures");
    }
    // Declared before the unique_ptr members, so it is destroyed after the objects built on it.
    OLEStorage storage;
    std::unique_ptr<CurrentUser> user;
    std::unique_ptr<Document> document;
    std::unique_ptr<Pictures> pictures;
};

UID digestOf(InputStream& in, unsigned long size)
{
    MD4Digest digest;
    std::vector<unsigned char> buffer(64 * 1024);
    // Reads in chunks of at most 64 KiB: 150000 bytes go as 65536, 65536 and 18928; a short read
    // throws rather than digesting fewer than size bytes.
    while (size > 0) {
        const unsigned long n = std::min<unsigned long>(size, buffer.size());
        if (in.read(buffer.data(), n) != n)
            throw std::runtime_error("short picture data");
        digest.update(buffer.data(), n);
        size -= n;
    }
    UID uid;
    digest.finish(uid.bytes);
    return uid;
}

// The MD4 digest of a blip's picture: of the data as stored, or, for a compressed metafile,
// of the metafile it inflates to.
UID pictureDigest(InputStream& in, const Blip& blip)
{
    in.seek(static_cast<int>(blip.dataPosition()), 0);
    const bool metafile = blip.blipType() == msoblipEMF || blip.blipType() == msoblipWMF || blip.blipType() == msoblipPICT;
    // Compression 0 is taken as deflated data here, matching the metafile cases of the optimizer
    // tests, where 0xFE marks data stored as is.
    if (metafile && blip.compression() == 0) {
        try {
            // The inflater sees only the stored bytes and must yield exactly uncompressedSize
            // bytes for the digest.
            LimitedInputStream stored(in, blip.storedSize());
            ZlibInputStream inflated(stored, blip.uncompressedSize());
            return digestOf(inflated, blip.uncompressedSize());
        } catch (const Exception&) {
            // Data that fails to inflate yields a default identifier instead of an exception,
            // leaving the verdict to the caller's comparison.
            return UID{}; // not a zlib stream after all
        }
    }
    // Bitmaps and uncompressed metafiles are digested over dataSize bytes from the data position.
    return digestOf(in, blip.dataSize());
}

} // namespace

TEST(PresentationFiles, EveryPlainFileReadsWithItsBlipsAndWritesItsPicturesBackUnchanged)
{
    svtrtest::ScopedTempDir tmp;
    size_t blips = 0;
    std::map<std::string, int> otherDigest;
    // Each file is traced, and an engine Exception fails only that file; an ASSERT failure still
    // ends the whole test.
    for (const std::string& file : plainFiles()) {
        SCOPED_TRACE(file);
        try {
            ReadPresentation p(file);
            const PersistDirectory* dir = p.document->persistDirectory();
            ASSERT_GT(dir->size(), 0u);
            const std::vector<Record*> records = p.document->ptrRecord();
            for (const UserEdits* e : dir->uePointers()) {
                ASSERT_GE(e->recordIndex, 0);
                ASSERT_LT(static_cast<size_t>(e->recordIndex), records.size());
                // A record header is 8 bytes, so the record found at a user edit's offset has its
                // body 8 bytes later.
                EXPECT_EQ(records[e->recordIndex]->bitOffset(), e->offset + 8);
            }
            // The first user edit's record must be the DocumentContainer, the same rule
            // ReadPresentation enforces on the first persist object.
            EXPECT_EQ(records[dir->uePointers().front()->recordIndex]->type(), Document::DocumentContainer);

            // One stream serves every blip; pictureDigest seeks to each blip's data itself.
            OLEStreamInputStream in(p.pictures->oleStream());
            for (FileBlipStoreEntry* entry : p.document->fbsePointers()) {
                // Invalid entries have no picture to check and are skipped.
                if (!entry->valid())
                    continue;
                Blip* blip = p.pictures->getBlip(entry);
                ASSERT_NE(blip, nullptr);
                ++blips;
                EXPECT_FALSE(blip->raw());
                EXPECT_EQ(blip->blipType(), entry->type());
                // Metafiles name their converted form for the other platform (WMF for a
                // PICT on Windows, PICT for a WMF or EMF on the Macintosh).
                const unsigned char* bt = reinterpret_cast<const unsigned char*>(entry->data());
                EXPECT_TRUE(blip->blipType() == bt[0] || blip->blipType() == bt[1]) << int(bt[0]) << " " << int(bt[1]);
                EXPECT_EQ(blip->size(), entry->blipSize());
                EXPECT_TRUE(blip->rgbUidEqual(entry->rgbUid()));
                // A mismatch is not a failure here; it is tallied per file and compared as a whole
                // at the end.
                if (pictureDigest(in, *blip) != blip->rgbUid())
                    ++otherDigest[shortName(file)];
            }
            // Only a Pictures stream the reader found valid is round-tripped, and it must come
            // back with the same bytes.
            if (p.pictures->valid()) {
                const Bytes input = readStream(file, L"Pictures");
                EXPECT_TRUE(p.writePictures(tmp.file("out.ppt")) == input) << "Pictures stream changed";
            }
        } catch (const Exception& e) {
            ADD_FAILURE() << toUTF8(e.description());
        }
    }
    // Ensures the files above exercised more than 100 blips in all.
    EXPECT_GT(blips, 100u);
    // Pictures that PowerPoint converted when they were inserted keep the identifier of the
    // file inserted (a GIF stored as PNG, a placeable WMF stored without its placeable
    // header, ...), and LibreOffice gives pictures identifiers of its own: their identifiers
    // are not the digests of the data stored. Every other blip's identifier is.
    const std::map<std::string, int> converted = {
        {"ppt/shared_pictures.ppt", 2}, {"poi/41246-1.ppt", 1}, {"poi/45543.ppt", 1}, {"poi/53446.ppt", 6},
        {"poi/54541_cropped_bitmap2.ppt", 1}, {"poi/bug60345_Jankovic_final_Retreat_2002.ppt", 1},
        {"poi/customGeo.ppt", 2}, {"poi/pictures.ppt", 5}, {"tika/testPPT_2imgs.ppt", 1},
        {"tika/testPPT_embeded.ppt", 1},
    };
    // Files without mismatches never get a key, so equality needs both the exact set of files and
    // their exact counts; a new mismatch or one that disappears both fail.
    EXPECT_EQ(otherDigest, converted);
}

TEST(PresentationFiles, WithOnePictureReplacedEveryEntryPointsAtAPictureOfItsTypeAndSize)
{
    svtrtest::ScopedTempDir tmp;
    size_t files = 0;
    for (const std::string& file : plainFiles()) {
        SCOPED_TRACE(file);
        ReadPresentation p(file);
        // Files without a valid Pictures stream or without a valid entry are skipped and not
        // counted.
        if (!p.pictures->valid())
            continue;
        const std::vector<FileBlipStoreEntry*> entries = p.document->fbsePointers();
        // The first valid entry in blip store order gets the replacement.
        auto replaced = std::find_if(entries.begin(), entries.end(), [](FileBlipStoreEntry* e) { return e->valid(); });
        if (replaced == entries.end())
            continue;
        ++files;
        Blip* blip = p.pictures->getBlip(*replaced);
        // 1234 bytes go to the blip's second candidate file; the inner scope closes that stream
        // before commit uses it.
        const Bytes picture(1234, 0x5A);
        {
            TempFileOutputStream out(blip->secondCandidate());
            out.write(const_cast<unsigned char*>(picture.data()), picture.size());
            out.close();
        }
        UID uid;
        std::fill(uid.bytes, uid.bytes + 16, 0x42);
        // The replacement is committed as a JPEG with an identifier of its own; the loop below
        // requires each written record to carry whatever identifier its entry now holds.
        blip->commit(*replaced, msoblipJPEG, false, uid);

        const std::string out = tmp.file("replaced.ppt");
        // The written file is reopened through a separate storage so the checks read only what was
        // committed.
        const Bytes written = p.writePictures(out);
        OLEStorage check;
        check.open(wide(out));
        OLEStream stream;
        ASSERT_TRUE(stream.open(check, L"Pictures"));
        // Every valid entry is checked, not only the replaced one, so entries after it are read at
        // the offsets the write gave them, which move when the replaced blip's size changes.
        for (FileBlipStoreEntry* entry : entries) {
            if (!entry->valid())
                continue;
            Blip result;
            result.read(new OLEStreamInputStream(stream), entry->offset());
            EXPECT_EQ(result.blipType(), entry->type());
            const unsigned char* bt = reinterpret_cast<const unsigned char*>(entry->data());
            EXPECT_TRUE(result.blipType() == bt[0] || result.blipType() == bt[1]);
            EXPECT_EQ(result.size(), entry->blipSize());
            EXPECT_TRUE(result.rgbUidEqual(entry->rgbUid()));
        }
        EXPECT_EQ((*replaced)->type(), msoblipJPEG);
        // 25 header bytes plus 1234 bytes of picture, 1259 in all; 25 is 8 bytes of record header,
        // 16 of identifier and one tag byte.
        EXPECT_EQ((*replaced)->blipSize(), 25u + picture.size());
    }
    // At least 11 files must have had a picture replaced.
    EXPECT_GT(files, 10u);
}

TEST(PresentationFiles, EncryptedFilesCarryTheEncryptedToken)
{
    const std::string corpus = svtrtest::corpusDir();
    for (const char* name : {"poi/Password_Protected-hello.ppt", "poi/ppt_with_png_encrypted.ppt"}) {
        SCOPED_TRACE(name);
        OLEStorage storage;
        storage.open(wide(corpus + "/" + name));
        CurrentUser user(storage);
        // Encrypted files carry this token instead of plainToken, so ReadPresentation rejects them
        // before reading the document.
        EXPECT_EQ(user.magicNumber(), 0xF3D1C4DFu);
    }
}

TEST(PresentationFiles, DamagedFilesFailCleanly)
{
    const std::string corpus = svtrtest::corpusDir();
    for (const char* name : {"poi/57272_corrupted_usereditatom.ppt",
                             "poi/clusterfuzz-testcase-minimized-POIHSLFFuzzer-6416153805979648.ppt"}) {
        SCOPED_TRACE(name);
        // Checked first so the expected throw cannot come from a path that does not exist.
        ASSERT_TRUE(svtrtest::fileExists(corpus + "/" + name));
        // Only the engine's Exception matches; a plain std::runtime_error from ReadPresentation's
        // own checks would not.
        EXPECT_THROW(ReadPresentation p(corpus + "/" + name), Exception);
    }
}

TEST(PresentationFiles, DamagedCopiesOfAFixtureReadOrFailWithAnEngineException)
{
    const std::string fixture = svtrtest::testdataDir() + "/ppt/shared_pictures.ppt";
    const Bytes user = readStream(fixture, L"Current User");
    const Bytes document = readStream(fixture, L"PowerPoint Document");
    const Bytes pictures = readStream(fixture, L"Pictures");
    ASSERT_FALSE(document.empty());
    ASSERT_FALSE(pictures.empty());
    svtrtest::ScopedTempDir tmp;
    // A constant seed makes every round's damage repeat from run to run.
    std::mt19937 random(1807);
    int failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        Bytes doc = document, pics = pictures;
        // Rounds 2, 5, 8, ... damage the Pictures stream and all others the Document stream; the
        // Current User stream stays intact, so its token stays plain.
        Bytes& target = round % 3 == 2 ? pics : doc;
        // One to four bytes per round: round 5 sets two bytes of the document, round 14 three of
        // the pictures; a byte may be set to the value it already had.
        for (int flips = 1 + round % 4; flips > 0; --flips)
            target[random() % target.size()] = static_cast<unsigned char>(random());
        const std::string in = tmp.file("damaged.ppt");
        // Each round overwrites the same damaged file.
        writeCompound(in, {{L"Current User", user}, {L"PowerPoint Document", doc}, {L"Pictures", pics}});
        try {
            ReadPresentation p(in);
            // Writing is exercised too, since a copy that reads may still break the write.
            p.writePictures(tmp.file("out.ppt"));
        } catch (const Exception&) {
            ++failed;
        } catch (const std::runtime_error&) {
            ++failed; // the first persist object is no longer a DocumentContainer
        } catch (...) {
            ADD_FAILURE() << "an exception outside the engine's family";
        }
    }
    // At least one round must be rejected, or the damage never reached the reader.
    EXPECT_GT(failed, 0);
    // All 300 rounds must finish within 120 seconds, so damage that makes reading run far too long
    // fails the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
}
