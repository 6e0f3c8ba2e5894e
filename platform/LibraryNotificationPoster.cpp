#include <dlfcn.h>

#include <atomic>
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

// libnotify's own functions; glib's come through the handle's dependencies.
void postThroughLibnotify(const Library& lib, const Notification& n) {
    using Init = int (*)(const char*);
    using Uninit = void (*)();
    using New = void* (*)(const char*, const char*, const char*);
    using Show = int (*)(void*, void**);
    using Unref = void (*)(void*);
    auto init = lib.symbol<Init>("notify_init");
    auto uninit = lib.symbol<Uninit>("notify_uninit");
    auto create = lib.symbol<New>("notify_notification_new");
    auto show = lib.symbol<Show>("notify_notification_show");
    auto unref = lib.symbol<Unref>("g_object_unref");
    auto freeError = lib.symbol<Unref>("g_error_free");
    if (!init || !uninit || !create || !show || !unref) return;
    if (!init(n.bundleIdentifier.c_str())) return;
    if (void* notification = create(n.title.c_str(), n.message.c_str(), nullptr)) {
        void* error = nullptr;
        show(notification, &error);  // no notification daemon: skipped, as the contract says
        if (error && freeError) freeError(error);
        unref(notification);
    }
    uninit();
}

class LibraryNotificationPoster final : public NotificationPoster {
public:
    explicit LibraryNotificationPoster(std::filesystem::path path) : m_path(std::move(path)) {}

    void post(const Notification& notification) override {
        // Loaded only for the moment of posting, so a poster installed or removed while we run
        // is picked up at the next post.
        Library lib(m_path);
        if (!lib) return;
        if (auto ours =
                lib.symbol<PelloxPostNotificationFunction>(PELLOX_POST_NOTIFICATION_SYMBOL)) {
            postThroughOurAbi(ours, notification);
        } else {
            // libnotify registers GObject types, and GObject never unloads: once unloaded and
            // loaded again, libnotify cannot register them again, and the second post fails and
            // can hang. So libnotify stays resident after its first load; the per-post load and
            // unload still holds for poster libraries of our own.
            ::dlopen(m_path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            postThroughLibnotify(lib, notification);
        }
    }

private:
    const std::filesystem::path m_path;
};

std::atomic<NotificationPoster*> sharedPoster{nullptr};

}  // namespace

std::filesystem::path NotificationPoster::defaultLibrary() {
    return PELLOX_DEFAULT_POSTER_LIBRARY;
}

std::unique_ptr<NotificationPoster> NotificationPoster::library(std::filesystem::path path) {
    return std::make_unique<LibraryNotificationPoster>(std::move(path));
}

NotificationPoster& NotificationPoster::shared() {
    if (NotificationPoster* poster = sharedPoster.load()) return *poster;
    static LibraryNotificationPoster system{defaultLibrary()};
    return system;
}

void NotificationPoster::setShared(NotificationPoster* poster) {
    sharedPoster.store(poster);
}

}  // namespace pellox
