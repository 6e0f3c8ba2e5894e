// GLib's headers use names Qt makes keywords, so no Qt header is included here.
#include "app/lookup/AppStreamIcons.h"

#include <appstream.h>

#include <filesystem>

namespace pellox {

namespace {

// The icon file of a component: the widest cached or local icon up to 128 pixels, else the
// narrowest wider one.
std::optional<std::string> iconFile(AsComponent* component) {
    GPtrArray* icons = as_component_get_icons(component);
    std::optional<std::string> best;
    guint bestWidth = 0;
    for (guint i = 0; icons && i < icons->len; ++i) {
        auto* icon = static_cast<AsIcon*>(g_ptr_array_index(icons, i));
        const AsIconKind kind = as_icon_get_kind(icon);
        if (kind != AS_ICON_KIND_CACHED && kind != AS_ICON_KIND_LOCAL) continue;
        const gchar* file = as_icon_get_filename(icon);
        std::error_code error;
        if (!file || !std::filesystem::path(file).is_absolute() ||
            !std::filesystem::is_regular_file(file, error)) {
            continue;
        }
        const guint width = as_icon_get_width(icon) * std::max(1u, as_icon_get_scale(icon));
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
    AsPool* pool = as_pool_new();
    if (m_folder) {
        as_pool_set_load_std_data_locations(pool, FALSE);
        as_pool_add_extra_data_location(pool, m_folder->c_str(), AS_FORMAT_STYLE_CATALOG);
    }
    GError* error = nullptr;
    // A pool that loaded only in part still answers for what it has.
    if (!as_pool_load(pool, nullptr, &error)) g_clear_error(&error);
    GPtrArray* components = as_pool_get_components(pool);
    for (guint i = 0; components && i < components->len; ++i) {
        auto* component = static_cast<AsComponent*>(g_ptr_array_index(components, i));
        gchar** packages = as_component_get_pkgnames(component);
        if (!packages || !packages[0]) continue;
        const std::optional<std::string> file = iconFile(component);
        if (!file) continue;
        for (gchar** package = packages; *package; ++package) {
            if (m_icons.emplace(*package, *file).second) m_files.insert(*file);
        }
    }
    if (components) g_ptr_array_unref(components);
    g_object_unref(pool);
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
