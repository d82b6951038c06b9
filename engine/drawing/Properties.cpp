/*
 * Reads one shape's property table from the drawing stream. It takes the simple entries and their
 * complex data from the OPT record body, then looks at the records that follow: it passes over a
 * secondary table, scans a tertiary table only for an OXML blob entry, and reads a client or child
 * anchor through the reader. The query methods walk the entries in table order, and a fill blip
 * counts as the shown picture only after a fill type entry with op 3. The editing methods change
 * the entries in memory, keep m_bodyLength in step and set m_modified. update() then writes the
 * entries, followed by the complex data, into a replacement body that the OPT record points at.
 */
#include "drawing/Properties.h"

#include "drawing/RecordList.h"
#include "foundation/Streams.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace svtrengine {

namespace {

// Complex data is read through blocks of this size, so a size claimed by a damaged table
// never allocates more than the stream really holds.
const uint32_t complexBlockSize = 64 * 1024;

// Little-endian: the bytes 01 02 03 04 give 0x04030201.
uint32_t uint32At(const unsigned char* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
        | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// An entry on disk is 6 bytes: opid as 16 little-endian bits, then op as 32 little-endian bits.
FOPTE entryFrom(const unsigned char bytes[6])
{
    return FOPTE{static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)), uint32At(bytes + 2)};
}

// InputStream::seek takes an int, so an offset above INT_MAX throws IOException instead of
// wrapping to a negative position.
void seekTo(InputStream& in, uint32_t offset)
{
    if (offset > static_cast<uint32_t>(INT_MAX))
        throw IOException(new StringErrorDetail(L"Record body beyond the reach of the stream"));
    in.seek(static_cast<int>(offset), 0);
}

// The header of the record that follows; a header cut short by the end of the stream reads
// as type 0, which nothing looks for.
RecordHeader nextHeader(InputStream& in)
{
    unsigned char bytes[RecordHeader::size];
    if (in.read(bytes, sizeof bytes) != sizeof bytes)
        return RecordHeader();
    return RecordHeader::fromBytes(bytes);
}

// Passes over n bytes from the current position; false when that leaves the stream's reach.
bool skipForward(InputStream& in, uint64_t n)
{
    // The sum is taken in 64 bits, so a recLen near UINT32_MAX cannot wrap around to a small
    // target.
    const int64_t target = static_cast<int64_t>(in.tell()) + static_cast<int64_t>(n);
    if (target > INT_MAX)
        return false;
    in.seek(static_cast<int>(target), 0);
    return true;
}

// Rounds halves away from zero: 3 * 0.5 = 1.5 gives 2 and -3 * 0.5 = -1.5 gives -2. Results beyond
// the int32 range saturate, and NaN gives 0.
int32_t scaled(int32_t value, double scale)
{
    const double product = static_cast<double>(value) * scale;
    if (std::isnan(product))
        return 0;
    const double rounded = product >= 0 ? std::trunc(product + 0.5) : std::trunc(product - 0.5);
    if (rounded >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    if (rounded <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

// fraction * 65536 truncated toward zero, its low 32 bits; a value that is not a number
// counts as 0 and values beyond any picture are clamped.
uint32_t fixed16(double fraction)
{
    if (std::isnan(fraction))
        return 0;
    // The clamp keeps the value inside the int64 range, so the cast is defined. For example, 0.25
    // gives 16384 (0x4000), and -0.25 gives -16384, whose low 32 bits are 0xFFFFC000.
    const double limit = 4.0e18;
    const double value = std::max(-limit, std::min(limit, fraction * 65536.0));
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

} // namespace

// The order matters: readEntries leaves the stream just past the OPT body, which is where
// readFollowingRecords expects the next header. The FSP bytes are read last, after seeking to
// them. m_bodyLength starts at recLen, and update() compares the two to find the size change.
Properties::Properties(InputStream& in, Record* opt, Record* fsp, MSOPOINT defaultAnchor, double scaleX,
                       double scaleY, const IClientAnchorReader* reader)
    : m_anchor{0, 0, 0, 0}, m_bodyLength(opt->length()), m_modified(false), m_opt(opt), m_rotation(0.0),
      m_fspData{}, m_fsp(fsp), m_scaleX(scaleX), m_scaleY(scaleY), m_oxmlBlob(false)
{
    readEntries(in);
    readFollowingRecords(in, defaultAnchor, reader);
    if (m_fsp) {
        seekTo(in, m_fsp->bitOffset());
        // The first 8 FSP body bytes: spid in bytes 0-3 and the flag word in bytes 4-7.
        unsigned char bytes[8];
        if (m_fsp->length() < sizeof bytes || in.read(bytes, sizeof bytes) != sizeof bytes)
            throw IOException(new StringErrorDetail(L"Short read getting FSP"));
        std::memcpy(m_fspData, bytes, sizeof bytes);
    }
}

Properties::~Properties()
{
    cleanUp();
}

// Swapping with an empty vector also releases the capacity, which clear() would keep.
void Properties::cleanUp()
{
    m_complex.clear();
    m_entries.clear();
    std::vector<char>().swap(m_replacementBody);
}

void Properties::badRecord() const
{
    for (const FOPTE& entry : m_entries) {
        if (entry.pid() == pidPib)
            throw PropertySizeException(new StringErrorDetail(L"Container length overrun"));
    }
    throw PropertyRecordException(new StringErrorDetail(L"Bad Property record"));
}

void Properties::readEntries(InputStream& in)
{
    seekTo(in, m_opt->bitOffset());
    // remaining counts the body bytes not yet claimed by entries or by their complex data.
    // Example: recLen 18, with a complex entry of op 6 then a simple entry: 18-6-6 = 6, then 6-6 =
    // 0, so the body is 2 entries plus 6 data bytes.
    int64_t remaining = m_opt->length();
    while (remaining > 0) {
        unsigned char bytes[6];
        const unsigned long got = in.read(bytes, sizeof bytes);
        remaining -= static_cast<int64_t>(got);
        if (got < sizeof bytes || remaining < 0)
            badRecord();
        const FOPTE entry = entryFrom(bytes);
        m_entries.push_back(entry);
        if (entry.pid() == pidRotation)
            m_rotation = static_cast<double>(entry.op) / 65536.0;
        if (entry.fComplex()) {
            // A complex size larger than what is left of the body means the table runs past its
            // record.
            if (static_cast<int64_t>(entry.op) > remaining)
                badRecord();
            remaining -= entry.op;
            m_complex.push_back(COMPLEX_FOPTE{entry.op, {}});
        }
    }
    // The complex data follows the entries directly, in entry order.
    for (COMPLEX_FOPTE& complex : m_complex) {
        uint32_t left = complex.size;
        while (left > 0) {
            const uint32_t chunk = std::min(left, complexBlockSize);
            const size_t at = complex.data.size();
            complex.data.resize(at + chunk);
            // A short read of any block means the stream ends inside the complex data.
            if (in.read(complex.data.data() + at, chunk) != chunk)
                badRecord();
            left -= chunk;
        }
    }
}

void Properties::readFollowingRecords(InputStream& in, MSOPOINT defaultAnchor, const IClientAnchorReader* reader)
{
    // The stream stands at the first byte after the OPT body, as readEntries left it.
    RecordHeader header = nextHeader(in);
    if (header.recType == msofbtSecondaryOPT) {
        if (!skipForward(in, header.recLen))
            header = RecordHeader();
        else
            header = nextHeader(in);
    }
    if (header.recType == msofbtTertiaryOPT) {
        // Only opids are looked at here. The complex sizes are summed and skipped in one step
        // after the entry array, and a short read ends the loop without an exception.
        int64_t remaining = header.recLen;
        uint64_t skip = 0;
        while (remaining > 0) {
            unsigned char bytes[6];
            const unsigned long got = in.read(bytes, sizeof bytes);
            if (got < sizeof bytes)
                break;
            remaining -= static_cast<int64_t>(got);
            const FOPTE entry = entryFrom(bytes);
            if (entry.pid() == pidMetroBlob)
                m_oxmlBlob = true;
            if (entry.fComplex()) {
                remaining -= entry.op;
                skip += entry.op;
            }
        }
        if (!skipForward(in, skip))
            header = RecordHeader();
        else
            header = nextHeader(in);
    }

    // The default spans from the origin to defaultAnchor. It stays when there is no reader or when
    // no anchor record follows.
    m_anchor = MSORECT{0, 0, defaultAnchor.x, defaultAnchor.y};
    if (!reader)
        return;
    // The state carries the last client anchor: a ClientAnchor stores into it, and a ChildAnchor
    // reuses it without reading its own body.
    ClientAnchorState* state = reader->anchorState();
    if (header.recType == msofbtClientAnchor) {
        m_anchor = reader->readClientAnchor(in, 0);
        // Rotation is applied before the anchor is stored into the state, so a reused anchor is
        // already swapped and is not swapped again.
        rotateAnchor();
        if (state)
            state->last(m_anchor);
    } else if (header.recType == msofbtChildAnchor) {
        if (state) {
            m_anchor = state->last();
        } else {
            readChildAnchor(in);
            rotateAnchor();
        }
    }
}

MSORECT Properties::anchor() const
{
    // X edges use scaleX and Y edges use scaleY; left 100 with scaleX 0.5 gives 50.
    return MSORECT{scaled(m_anchor.left, m_scaleX), scaled(m_anchor.top, m_scaleY), scaled(m_anchor.right, m_scaleX),
                   scaled(m_anchor.bottom, m_scaleY)};
}

uint32_t Properties::spid() const
{
    // m_fspData is zero-initialised, so without an FSP record this returns 0.
    return uint32At(reinterpret_cast<const unsigned char*>(m_fspData));
}

int Properties::getBlipID() const
{
    // A pib counts wherever it appears, but a fill blip counts only after a fill type entry with
    // op 3. The op of the first match is returned.
    bool pictureFill = false;
    for (const FOPTE& entry : m_entries) {
        if (entry.pid() == pidPib || (pictureFill && entry.pid() == pidFillBlip))
            return static_cast<int>(entry.op);
        if (entry.pid() == pidFillType && entry.op == 3)
            pictureFill = true;
    }
    return -1;
}

bool Properties::belongs(int blipIndex) const
{
    bool pictureFill = false;
    for (const FOPTE& entry : m_entries) {
        // op is cast to int, so an op above INT_MAX compares as a negative index.
        if (static_cast<int>(entry.op) == blipIndex
            && (entry.pid() == pidPib || (pictureFill && entry.pid() == pidFillBlip)))
            return true;
        if (entry.pid() == pidFillType && entry.op == 3)
            pictureFill = true;
    }
    return false;
}

std::vector<int> Properties::blipIndexes() const
{
    std::vector<int> indexes;
    bool pictureFill = false;
    for (const FOPTE& entry : m_entries) {
        if (entry.pid() == pidPib || (pictureFill && entry.pid() == pidFillBlip)) {
            const int index = static_cast<int>(entry.op);
            // The linear search drops repeats and keeps the first-seen order.
            if (std::find(indexes.begin(), indexes.end(), index) == indexes.end())
                indexes.push_back(index);
        }
        if (entry.pid() == pidFillType && entry.op == 3)
            pictureFill = true;
    }
    return indexes;
}

bool Properties::pibEqual(Properties* other)
{
    // Only the first pib here is compared, against the first pib of other; the result is false
    // when this table has none.
    for (const FOPTE& entry : m_entries) {
        if (entry.pid() == pidPib)
            return other->opEqual(pidPib, entry.op);
    }
    return false;
}

bool Properties::preserveAspect() const
{
    bool aspect = false;
    bool pictureFill = false;
    for (const FOPTE& entry : m_entries) {
        if (entry.pid() == pidFillDztype && entry.op == 8)
            aspect = true;
        if (entry.pid() == pidFillType && entry.op == 3)
            pictureFill = true;
        // The two entries may come in either order; the result is true once both have been seen.
        if (aspect && pictureFill)
            return true;
    }
    return false;
}

bool Properties::pid(unsigned short pid) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [pid](const FOPTE& e) { return e.pid() == pid; });
}

bool Properties::pictureTransparent() const
{
    return pid(pidPictureTransparent);
}

bool Properties::opEqual(unsigned short pid, unsigned int value) const
{
    for (const FOPTE& entry : m_entries) {
        // Only the first entry with the pid decides; a missing pid gives false even for value 0.
        if (entry.pid() == pid)
            return entry.op == value;
    }
    return false;
}

bool Properties::crop(MSORECT& crop) const
{
    // Missing edges stay 0, and a later duplicate of an edge overwrites the earlier one.
    crop = MSORECT{0, 0, 0, 0};
    bool seen = false;
    for (const FOPTE& entry : m_entries) {
        int32_t* edge = nullptr;
        switch (entry.pid()) {
        case pidCropFromLeft: edge = &crop.left; break;
        case pidCropFromTop: edge = &crop.top; break;
        case pidCropFromRight: edge = &crop.right; break;
        case pidCropFromBottom: edge = &crop.bottom; break;
        default: continue;
        }
        *edge = static_cast<int32_t>(entry.op);
        seen = true;
    }
    return seen;
}

void Properties::anchor(MSORECT anchor)
{
    m_anchor = anchor;
}

void Properties::rotateAnchor()
{
    const double r = m_rotation;
    // Rotation is in degrees: 90 and 270 swap, 0, 180 and 44.9 do not, and values outside 0-360
    // never swap.
    if ((r >= 45 && r < 135) || (r >= 225 && r < 315)) {
        // Example: {0,10,100,50} becomes {10,0,50,100}, so a rectangle 100 wide and 40 high
        // becomes 40 wide and 100 high.
        std::swap(m_anchor.left, m_anchor.top);
        std::swap(m_anchor.right, m_anchor.bottom);
    }
}

void Properties::readChildAnchor(InputStream& in)
{
    unsigned char bytes[16];
    if (in.read(bytes, sizeof bytes) != sizeof bytes)
        throw IOException(new StringErrorDetail(L"Short read getting ChildAnchor"));
    // Four little-endian 32-bit values in the order left, top, right, bottom.
    m_anchor = MSORECT{static_cast<int32_t>(uint32At(bytes)), static_cast<int32_t>(uint32At(bytes + 4)),
                       static_cast<int32_t>(uint32At(bytes + 8)), static_cast<int32_t>(uint32At(bytes + 12))};
}

void Properties::crop(unsigned short pid, double fraction)
{
    // An existing entry is overwritten even with 0. A new entry is added only for a nonzero
    // fraction that is a number; 0.1 gives op 6553.
    const uint32_t op = fixed16(fraction);
    for (FOPTE& entry : m_entries) {
        if (entry.pid() == pid) {
            entry.op = op;
            m_modified = true;
            return;
        }
    }
    if (fraction != 0 && !std::isnan(fraction))
        add(FOPTE{static_cast<uint16_t>(pid & 0x3FFF), op});
}

void Properties::crop(double left, double top, double right, double bottom)
{
    crop(pidCropFromLeft, left);
    crop(pidCropFromTop, top);
    crop(pidCropFromRight, right);
    crop(pidCropFromBottom, bottom);
}

void Properties::removeCropping()
{
    removeProperty(pidCropFromTop);
    removeProperty(pidCropFromBottom);
    removeProperty(pidCropFromLeft);
    removeProperty(pidCropFromRight);
}

void Properties::setInstance()
{
    // recInstance holds the entry count, limited to 12 bits by Record::instance.
    m_opt->instance(static_cast<unsigned int>(m_entries.size()));
}

void Properties::removeProperty(unsigned short pid)
{
    // Complex data lies in entry order, so the number of complex entries before the match is the
    // index of its data in m_complex.
    size_t complexIndex = 0;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->pid() != pid) {
            if (it->fComplex())
                ++complexIndex;
            continue;
        }
        // A complex entry takes its data along, so the body stays entries then data.
        if (it->fComplex() && complexIndex < m_complex.size()) {
            m_bodyLength -= m_complex[complexIndex].size;
            m_complex.erase(m_complex.begin() + static_cast<std::ptrdiff_t>(complexIndex));
        }
        m_entries.erase(it);
        // Each FOPTE takes 6 bytes of the body.
        m_bodyLength -= 6;
        setInstance();
        m_modified = true;
        return;
    }
}

void Properties::add(FOPTE entry)
{
    if (entry.fComplex())
        throw Exception(new StringErrorDetail(L"Only simple property entries can be added"));
    // The entry goes before the first greater pid, after any equal ones; an existing entry with
    // the same pid is not replaced.
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&entry](const FOPTE& e) { return e.pid() > entry.pid(); });
    m_entries.insert(it, entry);
    m_bodyLength += 6;
    setInstance();
    m_modified = true;
}

void Properties::flattened()
{
    removeProperty(pidPictureId);
    if (!m_fsp)
        return;
    // Clears bit 4 of the FSP flag word and writes it back little-endian. The FSP record then
    // points at this object's m_fspData as its replacement body.
    uint32_t flags = uint32At(reinterpret_cast<const unsigned char*>(m_fspData + 4)) & ~0x10u;
    for (int i = 0; i < 4; ++i)
        m_fspData[4 + i] = static_cast<char>(flags >> (8 * i));
    m_fsp->pvBits(m_fspData);
}

int Properties::update(const std::vector<Record*>& records)
{
    if (!m_modified)
        return 0;
    return update(records, std::find(records.cbegin(), records.cend(), m_opt));
}

int Properties::update(const std::vector<Record*>& records, std::vector<Record*>::const_iterator position)
{
    // position must point at this very OPT record.
    if (!m_modified || position == records.cend() || *position != m_opt)
        return 0;
    // Example: removing one simple entry from an 18-byte body gives 12 - 18 = -6, which is passed
    // on for the enclosing containers.
    const int delta = static_cast<int>(static_cast<int64_t>(m_bodyLength) - static_cast<int64_t>(m_opt->length()));
    if (delta != 0) {
        RecordList::adjustRecordLength(records, position, delta);
        m_opt->length(m_bodyLength);
    }
    // Same layout as readEntries expects: the entry array, then the complex data in order.
    std::vector<char> body(m_bodyLength);
    size_t at = 0;
    for (const FOPTE& entry : m_entries) {
        body[at++] = static_cast<char>(entry.opid);
        body[at++] = static_cast<char>(entry.opid >> 8);
        for (int i = 0; i < 4; ++i)
            body[at++] = static_cast<char>(entry.op >> (8 * i));
    }
    for (const COMPLEX_FOPTE& complex : m_complex) {
        std::memcpy(body.data() + at, complex.data.data(), complex.data.size());
        at += complex.data.size();
    }
    // The body is kept as a member, so the pointer handed to the OPT record stays valid until the
    // next update or cleanUp.
    m_replacementBody.swap(body);
    m_opt->pvBits(m_replacementBody.empty() ? nullptr : m_replacementBody.data());
    return delta;
}

} // namespace svtrengine
