#pragma once
// The key/value operations windows use to load and save operator settings.
// A load never fails: a missing key writes its default and returns it.
// SettingsStore (SQLite) is the program's implementation.

#include <cstdint>
#include <string>

namespace sky {

class SettingsAccess {
public:
    virtual ~SettingsAccess() = default;
    virtual int32_t LoadInt(const std::string& key, int32_t def) = 0;
    virtual float LoadFloat(const std::string& key, float def) = 0;
    virtual std::string LoadText(const std::string& key, const std::string& def) = 0;
    virtual void SaveInt(const std::string& key, int32_t value) = 0;
    virtual void SaveFloat(const std::string& key, float value) = 0;
    virtual void SaveText(const std::string& key, const std::string& value) = 0;
};

}  // namespace sky
