#pragma once
// A fresh folder under the system temp folder, removed with its contents.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sky::test {

class TempFolder {
public:
    // under: the folder to make it in, the system temp folder by default.
    explicit TempFolder(
        const std::filesystem::path& under = std::filesystem::temp_directory_path()) {
        std::string pattern = (under / "skytest-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace sky::test
