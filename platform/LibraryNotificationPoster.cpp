#include <dlfcn.h>

#include <system_error>
#include <vector>

#include "platform/NotificationPoster.h"
#include "platform/PosterAbi.h"

namespace pellox {

namespace {

// Owns one dlopen handle.
class Library {
public:
    explicit Library(const std::filesystem::path& path)
        : m_handle(path.is_absolute() ? ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL) : nullptr) {}
    ~Library() {
        if (m_handle) ::dlclose(m_handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    template <typename F>
    F symbol(const char* name) const {
        return reinterpret_cast<F>(::dlsym(m_handle, name));
    }

private:
    void* m_handle;
};

void postThroughOurAbi(PelloxPostNotificationFunction post, const Notification& n) {
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : n.userInfo) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    const PelloxNotification c{n.title.c_str(),
                               n.message.c_str(),
                               keys.data(),
                               values.data(),
                               keys.size(),
                               static_cast<long long>(n.badgeCount),
                               n.soundName ? n.soundName->c_str() : nullptr,
                               n.delay,
                               n.repeats ? 1 : 0,
                               n.bundleIdentifier.c_str(),
                               n.identifier.c_str(),
                               n.silent ? 1 : 0};
    post(&c);
}

class LibraryNotificationPoster final : public NotificationPoster {
public:
    LibraryNotificationPoster(std::filesystem::path path, std::string setting)
        : m_path(std::move(path)), m_setting(std::move(setting)) {}

    void post(const Notification& notification) override {
        // Loaded only for the moment of posting, so a poster installed or removed while we run
        // is picked up at the next post.
        Library lib(m_path);
        if (!lib) return;
        if (!m_setting.empty())
            if (auto set = lib.symbol<PelloxPosterSettingFunction>(PELLOX_POSTER_SETTING_SYMBOL))
                set(m_setting.c_str());
        if (auto post = lib.symbol<PelloxPostNotificationFunction>(PELLOX_POST_NOTIFICATION_SYMBOL))
            postThroughOurAbi(post, notification);
    }

private:
    const std::filesystem::path m_path;
    const std::string m_setting;
};

}  // namespace

std::filesystem::path NotificationPoster::defaultLibrary() {
    // Found from this library's own place, so that a build tree and a tree installed under any
    // prefix each use their own: beside it in the build tree, in the package folder once
    // installed.
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<void*>(&NotificationPoster::defaultLibrary), &self) ||
        !self.dli_fname)
        return {};
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::absolute(self.dli_fname, ec).parent_path();
    if (std::filesystem::exists(folder / PELLOX_DEFAULT_POSTER, ec))
        return folder / PELLOX_DEFAULT_POSTER;
    return (folder / PELLOX_POSTER_FROM_LIBDIR / PELLOX_DEFAULT_POSTER).lexically_normal();
}

std::unique_ptr<NotificationPoster> NotificationPoster::library(std::filesystem::path path,
                                                                std::string setting) {
    return std::make_unique<LibraryNotificationPoster>(std::move(path), std::move(setting));
}

}  // namespace pellox
