#pragma once
// Drives the mission window as a user does: finds controls by name, reads the
// listing, fills the editor with a command and its fields.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStringList>
#include <initializer_list>

#include "mission/mission_form.h"

namespace sky::test {}

namespace sky::console::test {

// The suite-wide helpers (temp folder, pseudo-terminal pair) with these.
using namespace ::sky::test;

class MissionFormDriver {
public:
    template <typename W>
    W* Find(const char* name) {
        W* w = Form().findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QStringList ListTexts() {
        QStringList out;
        auto* list = Find<QListWidget>("ListBox1");
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    // A command from the chooser, then its fields.
    void Choose(int entry, std::initializer_list<const char*> fields) {
        Find<QComboBox>("ComboBox1")->setCurrentIndex(entry);
        Form().ComboBox1Change();
        const char* names[] = {"p1t", "p2t", "p3t", "p4t"};
        int i = 0;
        for (const char* text : fields) Find<QLineEdit>(names[i++])->setText(text);
    }

protected:
    virtual ~MissionFormDriver() = default;
    virtual TForm2& Form() = 0;
};

}  // namespace sky::console::test
