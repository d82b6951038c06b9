/*
 * Keeps the process-wide observer and the decode counter in atomics, so installing, reading and
 * numbering need no lock.
 */
#include "picture/PictureWork.h"

#include <atomic>

namespace svtrengine {

namespace {

std::atomic<PictureWorkObserver*> observer{nullptr};
std::atomic<uint64_t> decodes{0};

} // namespace

void observePictureWork(PictureWorkObserver* o) {
    observer.store(o);
}

PictureWorkObserver* pictureWorkObserver() {
    return observer.load();
}

uint64_t nextPictureDecode() {
    return ++decodes;
}

} // namespace svtrengine
