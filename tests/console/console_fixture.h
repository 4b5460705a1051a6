#pragma once
// A main window wired to a link whose port keeps what is sent, an in-memory
// settings store and message boxes that record instead of showing.

#include <gtest/gtest.h>

#include <QLabel>
#include <map>
#include <string>
#include <vector>

#include "console/dialogs.h"
#include "console/tform1.h"
#include "link/capture_port.h"
#include "store/settings_access.h"

namespace sky::console {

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
        auto [it, inserted] = table.emplace(key, def);
        return it->second;
    }
};

class RecordingDialogs : public Dialogs {
public:
    std::vector<QString> warnings;
    std::vector<QString> errors;
    std::vector<QString> confirmations;
    bool answer_ok = true;

    void Warning(const QString& text) override { warnings.push_back(text); }
    void Error(const QString& text) override { errors.push_back(text); }
    bool Confirm(const QString& title, const QString& text) override {
        confirmations.push_back(title + "|" + text);
        return answer_ok;
    }
};

class ConsoleTest : public ::testing::Test {
public:
    ConsoleTest() : form(link, codes, nullptr, {}, &dialogs) {
        link.builder.SetPort(&port);
        link.SetEvents(&form);
        link.flags.connected = true;
    }

    void Receive(uint8_t type, std::initializer_list<uint8_t> payload) {
        link.Feed(EncodeFrame(type, payload));
    }
    void Receive(uint8_t type, const std::vector<uint8_t>& payload) {
        link.Feed(EncodeFrame(type, std::span<const uint8_t>(payload)));
    }
    template <typename T = QLabel>
    T* Find(const char* name) {
        T* w = form.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString Text(const char* name) { return Find<QLabel>(name)->text(); }

    TLink link;
    CapturePort port;
    MemorySettings settings;
    BoardCodes codes;
    RecordingDialogs dialogs;
    TForm1 form;
};

}  // namespace sky::console
