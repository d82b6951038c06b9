#include "doc/MainStream.h"

namespace svtrengine {

namespace {

// Every even word from 0 to 270 but fcDggInfo itself (100) and the time of the last save
// (174), then the end mark.
struct FcIndexList {
    int values[136];
    FcIndexList()
    {
        int n = 0;
        for (int i = 0; i <= 270; i += 2)
            if (i != 100 && i != 174)
                values[n++] = i;
        values[n] = -1;
    }
};

const FcIndexList s_list;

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
    for (const int* index = s_list.values; *index != -1 && *index < words; ++index) {
        const uint32_t fc = fib.FcLcbPairs(*index);
        if (static_cast<int32_t>(fc) <= fcDggInfo)
            continue;
        const uint32_t moved = fc + static_cast<uint32_t>(delta);
        const unsigned char b[4] = {static_cast<unsigned char>(moved), static_cast<unsigned char>(moved >> 8),
                                    static_cast<unsigned char>(moved >> 16), static_cast<unsigned char>(moved >> 24)};
        write(b, fib.FcLcbOffset(*index), 4);
    }
}

} // namespace svtrengine
