/*
 * Gives a test its own form, link and port, so that console traffic can be followed in both
 * directions without a real connection. The constructor joins them: what goes out through the
 * link's builder lands in the port, and Receive encodes a frame and feeds it to the link, whose
 * events go to the form. Dialog calls end in vectors for the test to inspect, while answer_ok and
 * folder decide the replies.
 */
#pragma once
// A main window wired to a link whose port keeps what is sent, an in-memory
// settings store and message boxes that record instead of showing.

#include <gtest/gtest.h>

#include <QLabel>
#include <string>
#include <vector>

#include "console/dialogs.h"
#include "console/tform1.h"
#include "link/capture_port.h"
#include "tests/support/memory_settings.h"

namespace sky::console {

using ::sky::test::MemorySettings;

class RecordingDialogs : public Dialogs {
public:
    std::vector<QString> warnings;
    std::vector<QString> errors;
    std::vector<QString> confirmations;
    std::vector<QString> notes;
    bool answer_ok = true;
    QString folder;  // what the folder chooser answers (empty: cancelled)

    void Warning(const QString& text) override { warnings.push_back(text); }
    void Error(const QString& text) override { errors.push_back(text); }
    void Information(const QString& text) override { notes.push_back(text); }
    QString ChooseFolder(const QString&, const QString&) override { return folder; }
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
    // Must stay below link, codes and dialogs: members are built in the order declared, and the
    // form's constructor is given all three. Being last, it is also destroyed before them.
    TForm1 form;
};

}  // namespace sky::console
