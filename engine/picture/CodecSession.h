// One libjpeg or libpng session, shared by the JPEG and PNG coders: exceptions of our streams
// kept across the library's C frames, and the session's end.
#pragma once

#include <exception>

namespace svtrengine {

// Runs f, a call into one of our streams from a library callback. False when it threw: the
// exception is kept in pending (the caller then raises a library error). The try block has
// ended when this returns, so the library's long jump crosses no live object.
template <class F>
bool keepingException(std::exception_ptr& pending, F f) {
    try {
        f();
        return true;
    } catch (...) {
        pending = std::current_exception();
        return false;
    }
}

// Runs the session: run() answers false when the library reported an error through its
// long jump. release() frees the library's state on every path, a thrown exception included.
// An exception that a stream callback kept in pending is rethrown first; otherwise a failed
// run throws failure.
template <class Run, class Release>
void runCodecSession(Run run, Release release, const std::exception_ptr& pending, const wchar_t* failure) {
    bool ok;
    try {
        ok = run();
    } catch (...) {
        release();
        throw;
    }
    release();
    if (pending)
        std::rethrow_exception(pending);
    if (!ok)
        throw failure;
}

} // namespace svtrengine
