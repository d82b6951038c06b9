// The failures of zip archives. Each carries a StringErrorDetail: the archive's path for
// ZipFileNotFoundException, an empty text or a short explanation for the others.
#pragma once

#include "foundation/Exception.h"

namespace svtrengine {

SVTR_DECLARE_EXCEPTION(ZipException, Exception, L"Zip exception")
SVTR_DECLARE_EXCEPTION(EntryInZipNotFoundException, ZipException, L"Entry in Zip not found")
SVTR_DECLARE_EXCEPTION(ZipWriteException, ZipException, L"Zip Write failed")
SVTR_DECLARE_EXCEPTION(ZipAppendException, ZipException, L"Appending to Zip failed")
SVTR_DECLARE_EXCEPTION(EntryInZipNotDeletedException, ZipException, L"Entry in Zip not deleted")
SVTR_DECLARE_EXCEPTION(ZipExtractException, ZipException, L"Zip Extraction failed")
SVTR_DECLARE_EXCEPTION(ZeroSizeXMLException, ZipException, L"Failed to extract 0 byte XML file")
SVTR_DECLARE_EXCEPTION(ZipFileNotFoundException, ZipException, L"Zip file not found")

} // namespace svtrengine
