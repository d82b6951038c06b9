/*
 * Keeps two pieces of process-wide state: a flag for the storage library, started once and stopped
 * by any Terminate, and a count of pending Initialize calls, whose first and last bracket the XML
 * library.
 */
#include "api/Engine.h"

#include "package/xml/AdapterFactoryRegistry.h"
#include "package/xml/XMLPlatform.h"
#include "storage/IStorage.h"

namespace svtrengine {

namespace {
bool g_initialized = false;
int g_nTimesInitialized = 0;
} // namespace

void registerPackageDrivers();

void Initialize()
{
    if (!g_initialized) {
        initStorageLibrary();
        g_initialized = true;
    }
    if (++g_nTimesInitialized == 1)
        initializeXMLLibrary();
    registerPackageDrivers();
}

void Terminate()
{
    // The count never drops below zero, so an unmatched Terminate leaves the XML library alone.
    if (g_nTimesInitialized > 0 && --g_nTimesInitialized == 0)
        terminateXMLLibrary();
    if (g_initialized) {
        shutdownStorageLibrary();
        g_initialized = false;
    }
    adapter::AdapterFactoryRegistry::clear();
}

int initializeCount()
{
    return g_nTimesInitialized;
}

} // namespace svtrengine
