/*
 * Implements the document streams over one StreamPair: bytes in memory lent by the caller, or a
 * pair owned here over a compound-file stream, set up by openIn. Reads, seeks and copies use
 * bytes(), which needs an open input. Writes use output(), which prefers the owned pair.
 */
#include "doc/DocumentStream.h"

#include "foundation/Exception.h"

#include <cassert>

namespace svtrengine {

DocumentStream::DocumentStream(const svstring& name) : Stream(name), m_pBytes(nullptr) {}

DocumentStream::DocumentStream(const svstring& name, const StreamPair& bytes) : Stream(name), m_pBytes(&bytes) {}

DocumentStream::~DocumentStream() = default;

void DocumentStream::openIn(const OLEStorage& storage, bool required)
{
    // The owned pair stays even if opening fails, so output() and create() still go to the
    // compound file.
    m_pOwned.reset(new OLEStreamPair(oleStream()));
    if (required) {
        Stream::open(storage);
    } else {
        try {
            Stream::open(storage);
        } catch (const Exception&) {
            // A missing optional stream leaves m_pBytes unchanged, so valid() stays false for a
            // stream built by name.
            return;
        }
    }
    m_pBytes = m_pOwned.get();
}

const StreamPair& DocumentStream::output() const
{
    if (m_pOwned != nullptr)
        return *m_pOwned;
    return bytes();
}

const StreamPair& DocumentStream::bytes() const
{
    assert(m_pBytes != nullptr);
    return *m_pBytes;
}

bool DocumentStream::create(const OLEStorage& storage)
{
    // Backed by memory: there is nothing to create in the storage, because writes already go to
    // the lent pair.
    if (m_pBytes != nullptr && m_pOwned == nullptr)
        return true;
    if (m_pOwned == nullptr)
        m_pOwned.reset(new OLEStreamPair(oleStream()));
    return Stream::create(storage);
}

void DocumentStream::read(void* buffer, unsigned int n) const
{
    bytes().readExactly(buffer, n);
}

void DocumentStream::seek(unsigned int offset, unsigned int origin) const
{
    bytes().seek(offset, origin);
}

bool DocumentStream::sizeValid(int n) const
{
    // A negative size is accepted as it is; otherwise n must not exceed the input's size.
    return n < 0 || bytes().size() >= static_cast<uint64_t>(n);
}

unsigned int DocumentStream::tell() const
{
    return bytes().tell();
}

bool DocumentStream::valid() const
{
    return m_pBytes != nullptr;
}

void DocumentStream::write(const void* buffer, unsigned int n) const
{
    output().write(buffer, n);
}

void DocumentStream::write(const void* buffer, unsigned int offset, unsigned int n) const
{
    output().write(buffer, n, offset);
}

void DocumentStream::write(unsigned int offset, unsigned int len) const
{
    bytes().copy(offset, len);
}

void DocumentStream::write(unsigned int offset) const
{
    const uint64_t size = bytes().size();
    // An offset equal to the size copies nothing. For example, size 100 and offset 40 copies 60
    // bytes.
    if (offset > size)
        throw IOException(new HRESULTErrorDetail(0, L"reading 0 bytes from stream"));
    bytes().copy(offset, static_cast<unsigned int>(size - offset));
}

void DocumentStream::write(const OLEStorage& out)
{
    create(out);
    write(0u);
}

} // namespace svtrengine
