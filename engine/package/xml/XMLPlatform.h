// Starting and stopping the XML library. The engine's start and stop operations call these;
// starts are counted and the library runs from the first start to the matching last stop.
#pragma once

namespace svtrengine {

// Starts the library on the first call. Throws svXMLGeneralException when it cannot start.
void initializeXMLLibrary();
// Undoes one initializeXMLLibrary(). The last one frees every DOM facade and stops the
// library; every document and parser must be gone by then. A call without a matching start
// does nothing.
void terminateXMLLibrary();
// The number of starts not yet undone.
int xmlLibraryUseCount();

} // namespace svtrengine
