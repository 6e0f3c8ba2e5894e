// GLib's headers use names Qt makes keywords, so no Qt header is included here.
#include "app/lookup/AppStreamIcons.h"

#include <appstream.h>

#include <filesystem>
#include <type_traits>

#include "platform/SharedLibrary.h"

namespace pellox {

namespace {

// AppStream's functions, from the library loaded on first use: it links some forty others
// (curl, TLS, Kerberos, LDAP, XML), which a start that shows no icon should not load.
struct AppStream {
    decltype(&as_pool_new) poolNew;
    decltype(&as_pool_set_load_std_data_locations) poolSetLoadStdDataLocations;
    decltype(&as_pool_add_extra_data_location) poolAddExtraDataLocation;
    decltype(&as_pool_load) poolLoad;
    decltype(&as_pool_get_components) poolGetComponents;
    decltype(&as_component_get_pkgnames) componentGetPkgnames;
    decltype(&as_component_get_icons) componentGetIcons;
    decltype(&as_icon_get_kind) iconGetKind;
    decltype(&as_icon_get_filename) iconGetFilename;
    decltype(&as_icon_get_width) iconGetWidth;
    decltype(&as_icon_get_scale) iconGetScale;
    // GObject comes with AppStream: linked in, it would be loaded at every start too.
    decltype(&g_object_unref) objectUnref;

    // Nothing when the library or one of its functions is missing: no catalog, no icons.
    static const AppStream* get() {
        static const AppStream* const loaded = [] () -> const AppStream* {
            // Never unloaded: the types it registers with GObject stay registered.
            static const SharedLibrary* const library = new SharedLibrary("libappstream.so.4");
            auto* f = new AppStream;
            bool all = true;
            auto take = [&all](auto& slot, const char* name) {
                slot = library->function<std::remove_reference_t<decltype(slot)>>(name);
                all = all && slot;
            };
            take(f->poolNew, "as_pool_new");
            take(f->poolSetLoadStdDataLocations, "as_pool_set_load_std_data_locations");
            take(f->poolAddExtraDataLocation, "as_pool_add_extra_data_location");
            take(f->poolLoad, "as_pool_load");
            take(f->poolGetComponents, "as_pool_get_components");
            take(f->componentGetPkgnames, "as_component_get_pkgnames");
            take(f->componentGetIcons, "as_component_get_icons");
            take(f->iconGetKind, "as_icon_get_kind");
            take(f->iconGetFilename, "as_icon_get_filename");
            take(f->iconGetWidth, "as_icon_get_width");
            take(f->iconGetScale, "as_icon_get_scale");
            take(f->objectUnref, "g_object_unref");
            if (all) return f;
            delete f;
            return nullptr;
        }();
        return loaded;
    }
};

// The icon file of a component: the widest cached or local icon up to 128 pixels, else the
// narrowest wider one.
std::optional<std::string> iconFile(const AppStream& as, AsComponent* component) {
    GPtrArray* icons = as.componentGetIcons(component);
    std::optional<std::string> best;
    guint bestWidth = 0;
    for (guint i = 0; icons && i < icons->len; ++i) {
        auto* icon = static_cast<AsIcon*>(g_ptr_array_index(icons, i));
        const AsIconKind kind = as.iconGetKind(icon);
        if (kind != AS_ICON_KIND_CACHED && kind != AS_ICON_KIND_LOCAL) continue;
        const gchar* file = as.iconGetFilename(icon);
        std::error_code error;
        if (!file || !std::filesystem::path(file).is_absolute() ||
            !std::filesystem::is_regular_file(file, error)) {
            continue;
        }
        const guint width = as.iconGetWidth(icon) * std::max(1u, as.iconGetScale(icon));
        const bool better = !best || (width <= 128 && (bestWidth > 128 || width > bestWidth)) ||
                            (width > 128 && bestWidth > 128 && width < bestWidth);
        if (better) {
            best = file;
            bestWidth = width;
        }
    }
    return best;
}

}  // namespace

std::shared_ptr<AppStreamIcons> AppStreamIcons::system() {
    return std::shared_ptr<AppStreamIcons>(new AppStreamIcons(std::nullopt));
}

std::shared_ptr<AppStreamIcons> AppStreamIcons::fromCatalog(std::string folder) {
    return std::shared_ptr<AppStreamIcons>(new AppStreamIcons(std::move(folder)));
}

void AppStreamIcons::load() {
    const AppStream* as = AppStream::get();
    if (!as) return;
    AsPool* pool = as->poolNew();
    if (m_folder) {
        as->poolSetLoadStdDataLocations(pool, FALSE);
        as->poolAddExtraDataLocation(pool, m_folder->c_str(), AS_FORMAT_STYLE_CATALOG);
    }
    GError* error = nullptr;
    // A pool that loaded only in part still answers for what it has.
    if (!as->poolLoad(pool, nullptr, &error)) g_clear_error(&error);
    GPtrArray* components = as->poolGetComponents(pool);
    for (guint i = 0; components && i < components->len; ++i) {
        auto* component = static_cast<AsComponent*>(g_ptr_array_index(components, i));
        gchar** packages = as->componentGetPkgnames(component);
        if (!packages || !packages[0]) continue;
        const std::optional<std::string> file = iconFile(*as, component);
        if (!file) continue;
        for (gchar** package = packages; *package; ++package) {
            if (m_icons.emplace(*package, *file).second) m_files.insert(*file);
        }
    }
    if (components) g_ptr_array_unref(components);
    as->objectUnref(pool);
}

std::optional<std::string> AppStreamIcons::iconFor(const std::string& package) {
    std::call_once(m_loaded, [this] { load(); });
    auto it = m_icons.find(package);
    if (it == m_icons.end()) return std::nullopt;
    return it->second;
}

bool AppStreamIcons::isIconFile(const std::string& path) {
    std::call_once(m_loaded, [this] { load(); });
    return m_files.count(path) > 0;
}

}  // namespace pellox
