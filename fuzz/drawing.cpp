// The Office drawing record walk: a stream read as a run of record trees, then written back.
#include "FuzzSupport.h"

#include "drawing/RecordList.h"
#include "foundation/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SVTR_FUZZ_CAP(size, 1 << 20);
    svtrengine::MemoryInputStream in(data, static_cast<unsigned long>(size));
    svtrengine::RecordList list;
    try {
        svtrengine::RecordList::readStream(in, static_cast<uint32_t>(size), list.records());
    } catch (...) {
        return 0;  // records read before the failure are freed with the list
    }
    try {
        svtrengine::NullOutputStream out;
        in.seek(0, 0);
        svtrengine::RecordList::writeRecords(list.records(), out, in);
    } catch (...) {
    }
    return 0;
}
