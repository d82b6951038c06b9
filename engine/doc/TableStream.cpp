#include "doc/TableStream.h"

namespace svtrengine {

TableStream::TableStream(const OLEStorage& storage, const svstring& name) : DocumentStream(name)
{
    openIn(storage, false);
}

TableStream::TableStream(const svstring& name, const StreamPair& bytes) : DocumentStream(name, bytes) {}

TableStream::~TableStream() = default;

DataStream::DataStream(const OLEStorage& storage) : DocumentStream(L"Data")
{
    openIn(storage, false);
}

DataStream::DataStream(const StreamPair& bytes) : DocumentStream(L"Data", bytes) {}

DataStream::~DataStream() = default;

} // namespace svtrengine
