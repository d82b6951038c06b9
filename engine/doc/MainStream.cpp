#include "doc/MainStream.h"

namespace svtrengine {

namespace {

// Words of the fc/lcb pairs that are no table-stream offsets to move: fcDggInfo itself and
// the time of the last save.
bool movable(int word)
{
    return word != FileInfoBlock::fcDggInfo && word != 174;
}

} // namespace

MainStream::MainStream(const OLEStorage& storage) : DocumentStream(L"WordDocument")
{
    openIn(storage, true);
    m_pFib.reset(new FileInfoBlock(bytes()));
}

MainStream::MainStream(const StreamPair& bytes) : DocumentStream(L"WordDocument", bytes)
{
    m_pFib.reset(new FileInfoBlock(this->bytes()));
}

MainStream::~MainStream() = default;

void MainStream::write(const OLEStorage& out, unsigned int n)
{
    create(out);
    write(0u, n);
}

void MainStream::adjustTablefcs(int delta)
{
    const FileInfoBlock& fib = *m_pFib;
    const int words = 2 * static_cast<int>(fib.NumFcLcbPairs());
    const int32_t fcDggInfo = static_cast<int32_t>(fib.FcLcbPairs(FileInfoBlock::fcDggInfo));
    // A FIB too short to hold lcbDggInfo has no drawing group to correct, and the word's
    // place holds other data.
    if (FileInfoBlock::lcbDggInfo < words) {
        const uint32_t lcb = fib.FcLcbPairs(FileInfoBlock::lcbDggInfo) + static_cast<uint32_t>(delta);
        const unsigned char b[4] = {static_cast<unsigned char>(lcb), static_cast<unsigned char>(lcb >> 8),
                                    static_cast<unsigned char>(lcb >> 16), static_cast<unsigned char>(lcb >> 24)};
        write(b, fib.FcLcbOffset(FileInfoBlock::lcbDggInfo), 4);
    }
    // Every pair the FIB carries: Word 2002 to 2007 write 164 or 183 of them, whose offsets
    // behind the drawing group move as well.
    for (int index = 0; index < words; index += 2) {
        if (!movable(index))
            continue;
        const uint32_t fc = fib.FcLcbPairs(index);
        if (static_cast<int32_t>(fc) <= fcDggInfo)
            continue;
        const uint32_t moved = fc + static_cast<uint32_t>(delta);
        const unsigned char b[4] = {static_cast<unsigned char>(moved), static_cast<unsigned char>(moved >> 8),
                                    static_cast<unsigned char>(moved >> 16), static_cast<unsigned char>(moved >> 24)};
        write(b, fib.FcLcbOffset(index), 4);
    }
}

} // namespace svtrengine
