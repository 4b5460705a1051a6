#pragma once
// Operator settings kept in maps instead of the database: a load of a missing
// key stores its default, as the real store does, and every loaded key is
// listed in order so tests can check what a window reads.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/settings_access.h"

namespace sky::test {

class MemorySettings : public SettingsAccess {
public:
    std::map<std::string, int32_t> ints;
    std::map<std::string, float> floats;
    std::map<std::string, std::string> texts;
    std::vector<std::string> loads;  // keys in the order they were loaded

    int32_t LoadInt(const std::string& key, int32_t def) override { return Load(ints, key, def); }
    float LoadFloat(const std::string& key, float def) override { return Load(floats, key, def); }
    std::string LoadText(const std::string& key, const std::string& def) override {
        return Load(texts, key, def);
    }
    void SaveInt(const std::string& key, int32_t value) override { ints[key] = value; }
    void SaveFloat(const std::string& key, float value) override { floats[key] = value; }
    void SaveText(const std::string& key, const std::string& value) override { texts[key] = value; }

private:
    template <typename T>
    T Load(std::map<std::string, T>& table, const std::string& key, const T& def) {
        loads.push_back(key);
        return table.emplace(key, def).first->second;
    }
};

}  // namespace sky::test
