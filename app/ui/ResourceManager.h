// The registry of the secondary windows: each controller is created with its forms on first
// use and kept until the registry goes; the main window's and the application's window
// requests go through here. Main thread only.
#pragma once

#include <memory>

class AboutController;
class OptFilesModel;
class ResultsController;
class SettingsController;
class SettingsModel;

class ResourceManager {
public:
    // Over the given models (the shared ones when null).
    explicit ResourceManager(OptFilesModel* runModel = nullptr, SettingsModel* options = nullptr);
    ~ResourceManager();

    // The process's registry, created on first use and released when the application goes.
    static ResourceManager& sharedManager();

    ResultsController* resultsController();
    AboutController* aboutController();
    SettingsController* settingsController();
    bool hasResultsController() const { return resultsController_ != nullptr; }
    bool hasAboutController() const { return aboutController_ != nullptr; }

    void showOptimizationWindow();
    bool flattenEmbeddedObjects();
    void showAboutWindow(bool startupLaunch, bool openMainWindow);
    void showSettingsWindowWithTab(int tab);

private:
    OptFilesModel* runModel_;
    SettingsModel* options_;
    std::unique_ptr<ResultsController> resultsController_;
    std::unique_ptr<AboutController> aboutController_;
    std::unique_ptr<SettingsController> settingsController_;
};
