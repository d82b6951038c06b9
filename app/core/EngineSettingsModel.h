// The one settings object of the process that the engine reads in every run: written by the
// run before the engine starts and by the flatten question while the engine waits.
#pragma once

#include "SVSettings.h"

#include <memory>

class EngineSettingsModel {
public:
    static EngineSettingsModel& sharedEngineSettingsModel();
    // The same object every time, never a copy.
    std::shared_ptr<SVSettings> getSettings() const { return _settings; }

private:
    EngineSettingsModel();
    std::shared_ptr<SVSettings> _settings;
};
