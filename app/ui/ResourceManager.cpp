/*
 * Keeps one controller per secondary window, built on its first request and destroyed with the
 * registry. The show and flatten calls forward to the matching controller, creating it if needed.
 * The process-wide instance is created under a mutex and deleted by a hook registered at creation.
 */
#include "ResourceManager.h"

#include "AboutController.h"
#include "ResultsController.h"
#include "SettingsController.h"
#include "Singletons.h"

#include <mutex>

ResourceManager::ResourceManager(OptFilesModel* runModel, SettingsModel* options) : runModel_(runModel), options_(options)
{
}

ResourceManager::~ResourceManager() = default;

ResourceManager& ResourceManager::sharedManager()
{
    // The mutex makes creation happen once even when two threads ask first.
    static std::mutex lock;
    static ResourceManager* instance = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (!instance) {
        instance = new ResourceManager();
        // The windows go before the application object does.
        singletons::releaseAtExit([] {
            // The same lock keeps a concurrent call from returning the pointer being deleted; a
            // later call builds a fresh instance.
            std::lock_guard<std::mutex> again(lock);
            delete instance;
            instance = nullptr;
        });
    }
    return *instance;
}

ResultsController* ResourceManager::resultsController()
{
    // The models passed here may be null, and ResultsController then falls back to the shared
    // ones.
    if (!resultsController_)
        resultsController_ = std::make_unique<ResultsController>(runModel_, options_);
    return resultsController_.get();
}

AboutController* ResourceManager::aboutController()
{
    if (!aboutController_)
        aboutController_ = std::make_unique<AboutController>();
    return aboutController_.get();
}

SettingsController* ResourceManager::settingsController()
{
    if (!settingsController_)
        settingsController_ = std::make_unique<SettingsController>(options_);
    return settingsController_.get();
}

void ResourceManager::showSettingsWindowWithTab(int tab)
{
    settingsController()->showMainWindowWithTab(tab);
}

void ResourceManager::showOptimizationWindow()
{
    resultsController()->showOptimizeProgressWindow();
}

bool ResourceManager::flattenEmbeddedObjects()
{
    return resultsController()->flattenEmbeddedObjects();
}

void ResourceManager::showAboutWindow(bool startupLaunch, bool openMainWindow)
{
    aboutController()->showAboutWindow(startupLaunch, openMainWindow);
}
