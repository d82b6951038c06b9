// Counting how the pictures of a document fared: the outcome read off a real picture after
// its decision, and the sums a document stream gives over its pictures (a kept result
// counts only once its part was written) and the packages embedded in it (whose results
// count only when the embedding package takes their output).
#include "OptimizeTestUtil.h"

#include "optimize/NestedStreamFactory.h"
#include "optimize/OptimizableStream.h"
#include "optimize/Optimizer.h"
#include "records/NestedInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace svtrengine {
void PrintTo(PictureOutcome o, std::ostream* os)
{
    *os << (o == PictureOutcome::Optimized ? "optimized" : o == PictureOutcome::Unchanged ? "unchanged" : "skipped");
}
} // namespace svtrengine

namespace {

using namespace svtrengine;
using opttest::Bytes;
using opttest::Rect;

// The low-quality noise JPEG of the counter fixture: re-encoding only makes it grow.
Bytes grainyJpeg()
{
    svtrtest::ScopedTempDir dir;
    const std::string out = dir.file("grainy.jpeg");
    const auto r = svtrtest::run("unzip -p " + svtrtest::shellQuote(svtrtest::testdataDir() + "/stats/counted.pptx") +
                                 " ppt/media/image3.jpeg > " + svtrtest::shellQuote(out));
    EXPECT_EQ(0, r.exitCode) << r.output;
    return svtrtest::readFile(out);
}

TEST(PictureOutcome, FollowsWhatTheDecisionDidWithThePicture)
{
    const Rect whole(0, 0, 0, 0);
    struct Case {
        const char* name;
        std::function<Bytes()> bytes;
        OPTImageFormat format;
        bool used;    // one use registered
        Rect target;  // inches
        PictureOutcome expected;
    } cases[] = {
        {"photo shown small", [] { return opttest::fixture("photo.jpg"); }, optfmt_JPG, true, Rect(0, 0, 1, 0.75),
         PictureOutcome::Optimized},
        {"grainy JPEG shown larger than it is", grainyJpeg, optfmt_JPG, true, Rect(0, 0, 3, 3),
         PictureOutcome::Unchanged},
        {"photo without a use", [] { return opttest::fixture("photo.jpg"); }, optfmt_JPG, false, Rect(),
         PictureOutcome::Skipped},
        {"32 x 32", [] { return opttest::fixture("tiny32.png"); }, optfmt_PNG, true, Rect(0, 0, 1, 1),
         PictureOutcome::Skipped},
        {"BMP, never decoded", [] { return opttest::fixture("picture.bmp"); }, optfmt_BMP, true, Rect(0, 0, 1, 1),
         PictureOutcome::Skipped},
        {"damaged PNG", [] { return Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0}; }, optfmt_PNG, true,
         Rect(0, 0, 1, 1), PictureOutcome::Skipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TempFile> part = opttest::partFile(c.bytes());
        OptimizableImage picture(c.format, part.get(), false, false);
        if (c.used)
            picture.CropTarget(whole, c.target);
        opttest::TestSettings settings;
        opttest::RecordingProgress progress;
        ASSERT_TRUE(picture.Optimize(&settings, &progress, nullptr));
        EXPECT_EQ(c.expected, pictureOutcome(picture));
    }
}

// A picture whose decision the test sets: a kept result, a candidate that was not kept, or
// nothing tried (no candidate file).
class SetOutcome : public IOptimizableImage {
public:
    explicit SetOutcome(PictureOutcome outcome) : m_outcome(outcome), m_part(new TempFile(true))
    {
        if (outcome != PictureOutcome::Skipped) {
            TempFileOutputStream out(&m_candidate);
            out.write('x');
            out.close();
        }
    }
    SVRectangle<double> Crop(int) override { return SVRectangle<double>(); }
    bool CropChanged(int) const override { return false; }
    int CropTarget(SVRectangle<double>, SVRectangle<double>) override { return 0; }
    void DotsPerInch(int) override {}
    TempFile* GetTempFile() const override { return m_part; }
    bool Optimize(Settings*, Progress*, STATUS*) override { return true; }
    bool Optimized() const override { return m_outcome == PictureOutcome::Optimized; }
    TempFile* OptimizedImage() override { return &m_candidate; }
    bool FormatChanged() const override { return false; }
    OPTImageFormat OptimizedFormat() const override { return optfmt_PNG; }
    unsigned int OriginalSize() const override { return 1; }

private:
    PictureOutcome m_outcome;
    TempFile* m_part;  // owned by the stream
    TempFile m_candidate{true};
};

// A document stream that writes the parts of the pictures it is told to.
class CountedStream : public OptimizableStream {
public:
    IOptimizableImage* add(PictureOutcome outcome, bool written)
    {
        IOptimizableImage* picture = new SetOutcome(outcome);
        AddOptimizable(picture);
        if (written)
            PictureWritten(picture);
        return picture;
    }
};

// The embedded package: a kept result written, a candidate not kept, nothing tried.
IOptimizableStream* makeEmbedded(const svstring&, const svstring&, Settings*, Progress*)
{
    CountedStream* stream = new CountedStream();
    stream->add(PictureOutcome::Optimized, true);
    stream->add(PictureOutcome::Unchanged, false);
    stream->add(PictureOutcome::Skipped, false);
    return stream;
}

void fill(TempFile& file, size_t bytes)
{
    TempFileOutputStream out(&file);
    for (size_t i = 0; i < bytes; ++i)
        out.write('x');
    out.close();
}

TEST(StreamCounts, SumThePicturesAndTheEmbeddedPackagesThatArePutBack)
{
    NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, &makeEmbedded);
    struct Case {
        const char* name;
        size_t embeddedIn, embeddedOut;  // bytes; 0 out: no output written
        PictureCounts expected;
    } cases[] = {
        // Own: 2 written, 1 kept but never written (unchanged), 1 unchanged, 2 skipped.
        {"embedded output smaller: taken", 100, 90, {2 + 1, 2 + 1, 2 + 1}},
        {"embedded output as large: left as it was", 100, 100, {2, 2 + 1, 2 + 2}},
        {"embedded output missing", 100, 0, {2, 2 + 1, 2 + 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NestedInfo info;
        fill(*info.inputFile, c.embeddedIn);
        if (c.embeddedOut > 0)
            fill(*info.outputFile, c.embeddedOut);
        CountedStream stream;
        stream.add(PictureOutcome::Optimized, true);
        stream.add(PictureOutcome::Optimized, true);
        stream.add(PictureOutcome::Optimized, false);
        stream.add(PictureOutcome::Unchanged, false);
        stream.add(PictureOutcome::Skipped, false);
        stream.add(PictureOutcome::Skipped, false);
        stream.Nested(info, L"ppt/embeddings/Presentation1.pptx", nullptr, nullptr);
        const PictureCounts counts = stream.CountPictures();
        EXPECT_EQ(c.expected.optimized, counts.optimized);
        EXPECT_EQ(c.expected.skipped, counts.skipped);
        EXPECT_EQ(c.expected.unchanged, counts.unchanged);
    }
    NestedStreamFactory::Register(NestedStreamFactory::kind_PPTX, nullptr);
}

} // namespace
