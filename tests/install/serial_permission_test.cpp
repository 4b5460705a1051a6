#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <optional>

#include "platform/serial_port.h"
#include "tests/support/temp_folder.h"

namespace sky {
namespace {

// A group an ordinary user could be added to: "dialout" when root can hand
// the file to it, otherwise the user's own group.
gid_t UserGroup() {
    if (getuid() == 0) {
        if (const group* dialout = getgrnam("dialout")) return dialout->gr_gid;
    }
    return getgid();
}

TEST(SerialPermissionTest, AdviceNamesTheDeviceGroupAndTheCommand) {
    test::TempFolder folder;
    const QString device = QString::fromStdString(folder.File("ttyUSB0"));
    ASSERT_TRUE(QFile(device).open(QIODevice::WriteOnly));

    const struct {
        const char* label;
        std::optional<gid_t> group;  // given to the device; none: no device at all
        bool names_group;
    } cases[] = {
        {"a user group", UserGroup(), true},
        {"root's group", gid_t{0}, false},
        {"missing device", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.group && getuid() != 0 && *c.group == 0) continue;  // only root can chown to root
        const QString path = c.group ? device : device + "-gone";
        if (c.group) {
            ASSERT_EQ(chown(device.toLocal8Bit().constData(), -1, *c.group), 0);
        }
        const QString advice = SerialPermissionAdvice(path);
        EXPECT_TRUE(advice.startsWith("You have no permission to use " + path + "."))
            << advice.toStdString();
        if (c.names_group) {
            const QString name = QString::fromLocal8Bit(getgrgid(*c.group)->gr_name);
            EXPECT_TRUE(advice.contains("group \"" + name + "\"")) << advice.toStdString();
            EXPECT_TRUE(advice.contains("sudo usermod -aG " + name + " $USER"))
                << advice.toStdString();
            EXPECT_TRUE(advice.contains("log out and in again")) << advice.toStdString();
        } else {
            EXPECT_FALSE(advice.contains("usermod")) << advice.toStdString();
        }
    }
}

}  // namespace
}  // namespace sky
