/*
 * Creates the process's single settings holder lazily under a mutex and registers its deletion
 * with singletons::releaseAtExit; every caller shares the one SVSettings made in the constructor.
 */
#include "EngineSettingsModel.h"

#include "Singletons.h"

#include <mutex>

namespace {
std::mutex lock;
EngineSettingsModel* instance = nullptr;
} // namespace

EngineSettingsModel::EngineSettingsModel() : _settings(std::make_shared<SVSettings>()) {}

EngineSettingsModel& EngineSettingsModel::sharedEngineSettingsModel()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!instance) {
        instance = new EngineSettingsModel();
        singletons::releaseAtExit([] {
            std::lock_guard<std::mutex> g(lock);
            delete instance;
            instance = nullptr;
        });
    }
    return *instance;
}
