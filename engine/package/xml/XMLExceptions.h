// The exceptions of the XML code.
#pragma once

#include "foundation/Exception.h"

namespace svtrengine {

SVTR_DECLARE_EXCEPTION(svXMLGeneralException, Exception, L"XML general exception")
// A part that could not be read as XML: missing, not well-formed, or refused (a DTD).
SVTR_DECLARE_EXCEPTION(svXMLException, svXMLGeneralException, L"XML exception parsing file")
SVTR_DECLARE_EXCEPTION(svDOMException, svXMLGeneralException, L"DOM exception")
// A part that is XML but lacks what the engine needs (an attribute it must read or change).
SVTR_DECLARE_EXCEPTION(UnexpectedStructureException, Exception, L"Unexpected file structure exception")

} // namespace svtrengine
