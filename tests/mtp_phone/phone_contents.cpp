/*
 * Builds and queries the object tree of a software phone: storages are kept in the order they were
 * added, and objects sit in a map keyed by handle, each naming its storage and its parent folder
 * (0 for the root). The path calls (addFolder, addFile, handleOf) split a "/" path into names and
 * walk children one level at a time. addObject is where every new object gets its storage and
 * parent checked, its name validated and the next handle. A storage has to exist before anything
 * is put on it, since every call resolves its storage first.
 */
#include "tests/mtp_phone/phone_contents.h"

#include <algorithm>
#include <cctype>

namespace quillomar::testing {

// Of these three, only mtp and ptp set carriesMTP.
USBInterfaceSpec USBInterfaceSpec::mtp() { return {"MTP", 0xFF, 0xFF, 0x00, true}; }
USBInterfaceSpec USBInterfaceSpec::ptp() { return {"PTP", 0x06, 0x01, 0x01, true}; }
USBInterfaceSpec USBInterfaceSpec::adb() { return {"ADB Interface", 0xFF, 0x42, 0x01, false}; }

// Uses the text after the last dot, lowercased, so "IMG_00001.JPG" and "a.b.jpeg" both give
// exifJPEG. A name with no dot, one ending in ".", or an unknown extension gives undefined.
std::uint16_t formatForName(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return ptp::format::undefined;
    std::string extension(name.substr(dot + 1));
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "jpg" || extension == "jpeg") return ptp::format::exifJPEG;
    if (extension == "png") return ptp::format::png;
    if (extension == "gif") return ptp::format::gif;
    if (extension == "mp4" || extension == "m4v") return ptp::format::mp4;
    if (extension == "3gp") return ptp::format::threeGP;
    if (extension == "mov") return ptp::format::quickTime;
    if (extension == "mpg" || extension == "mpeg") return ptp::format::mpeg;
    if (extension == "txt") return ptp::format::text;
    return ptp::format::undefined;
}

bool isVideoFormat(std::uint16_t format) {
    return format == ptp::format::mp4 || format == ptp::format::threeGP || format == ptp::format::quickTime ||
           format == ptp::format::mpeg;
}

// jfif counts as an image here, though formatForName never returns it.
bool isImageFormat(std::uint16_t format) {
    return format == ptp::format::exifJPEG || format == ptp::format::png || format == ptp::format::gif ||
           format == ptp::format::jfif;
}

namespace {

// "DCIM/Camera" gives {"DCIM", "Camera"}. An empty path, or a leading, trailing or doubled slash,
// yields an empty name and throws.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        result.emplace_back(path.substr(start, slash == std::string_view::npos ? path.npos : slash - start));
        if (result.back().empty()) throw std::invalid_argument("empty name in the path \"" + std::string(path) + "\"");
        if (slash == std::string_view::npos) return result;
        start = slash + 1;
    }
}

} // namespace

void PhoneContents::addStorage(StorageSpec storage) {
    if (storage.id == 0 || this->storage(storage.id) != nullptr)
        throw std::invalid_argument("storage id " + std::to_string(storage.id) + " is 0 or taken");
    storages_.push_back(std::move(storage));
}

// The pointer points into storages_, so a later addStorage may invalidate it when the vector
// grows.
const StorageSpec* PhoneContents::storage(std::uint32_t id) const {
    const auto found = std::find_if(storages_.begin(), storages_.end(), [&](const auto& s) { return s.id == id; });
    return found == storages_.end() ? nullptr : &*found;
}

// With no storage named, this picks the first storage added, not the lowest id.
std::uint32_t PhoneContents::storageFor(std::optional<std::uint32_t> storage) const {
    if (!storage) {
        if (storages_.empty()) throw std::invalid_argument("the phone has no storage to put files on");
        return storages_.front().id;
    }
    if (this->storage(*storage) == nullptr) throw std::invalid_argument("no storage " + std::to_string(*storage));
    return *storage;
}

std::uint32_t PhoneContents::addObject(std::uint32_t storage, std::uint32_t parent, std::string name, bool isFolder,
                                       FileSpec file) {
    if (this->storage(storage) == nullptr) throw std::invalid_argument("no storage " + std::to_string(storage));
    // Parent 0 is the root and needs no check. Any other parent must be a folder on the same
    // storage.
    if (parent != 0) {
        const PhoneObject* folder = object(parent);
        if (folder == nullptr || !folder->isFolder || folder->storage != storage)
            throw std::invalid_argument("no folder " + std::to_string(parent) + " on storage " +
                                        std::to_string(storage));
    }
    // The written bytes are discarded. This runs before nextHandle_ advances, so if it throws, no
    // handle is used up.
    DataWriter().string(name); // refuses names a PTP string cannot carry
    PhoneObject created;
    created.handle = nextHandle_++;
    created.storage = storage;
    created.parent = parent;
    // Folders always get the association format, whatever their name.
    created.format = isFolder ? ptp::format::association : formatForName(name);
    created.name = std::move(name);
    created.isFolder = isFolder;
    created.file = std::move(file);
    const std::uint32_t handle = created.handle;
    objects_.emplace(handle, std::move(created));
    return handle;
}

std::uint32_t PhoneContents::addFolder(std::string_view path, std::optional<std::uint32_t> storage,
                                       std::optional<std::chrono::sys_seconds> modifiedAt) {
    const std::uint32_t storageID = storageFor(storage);
    std::uint32_t parent = 0;
    for (const std::string& name : components(path)) {
        std::optional<std::uint32_t> existing;
        // Names can repeat through addObject. When they do, the last match in handle order wins.
        for (std::uint32_t child : children(storageID, parent))
            if (object(child)->name == name) existing = child;
        if (existing && !object(*existing)->isFolder)
            throw std::invalid_argument("\"" + std::string(path) + "\" runs through the file " + name);
        if (existing) {
            parent = *existing;
            continue;
        }
        FileSpec folder;
        folder.modifiedAt = modifiedAt;
        // Only newly made folders take modifiedAt; folders that already exist keep theirs.
        parent = addObject(storageID, parent, name, true, folder);
    }
    return parent;
}

std::uint32_t PhoneContents::addFile(std::string_view path, FileSpec file, std::optional<std::uint32_t> storage) {
    const std::uint32_t storageID = storageFor(storage);
    const auto slash = path.rfind('/');
    // For "a/b/c.jpg", folder "a/b" is reused or made, and the file is named "c.jpg". A path
    // starting with "/" passes an empty folder path, which throws.
    const std::uint32_t parent = slash == std::string_view::npos ? 0 : addFolder(path.substr(0, slash), storageID);
    const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (name.empty()) throw std::invalid_argument("a file path ends in \"/\": " + std::string(path));
    // Folders count too, so a file cannot share a name with a sibling folder.
    for (std::uint32_t child : children(storageID, parent))
        if (object(child)->name == name) throw std::invalid_argument("\"" + std::string(path) + "\" exists already");
    return addObject(storageID, parent, name, false, std::move(file));
}

bool PhoneContents::remove(std::uint32_t handle) {
    const PhoneObject* found = object(handle);
    if (found == nullptr) return false;
    // Goes depth first. Each call collects its children before erasing the object itself, so none
    // of them are left orphaned.
    for (std::uint32_t child : children(found->storage, handle)) remove(child);
    objects_.erase(handle);
    return true;
}

// std::map nodes stay put, so this pointer stays valid until that object is removed.
const PhoneObject* PhoneContents::object(std::uint32_t handle) const {
    const auto found = objects_.find(handle);
    return found == objects_.end() ? nullptr : &found->second;
}

PhoneObject* PhoneContents::object(std::uint32_t handle) {
    const auto found = objects_.find(handle);
    return found == objects_.end() ? nullptr : &found->second;
}

std::optional<std::uint32_t> PhoneContents::handleOf(std::string_view path,
                                                     std::optional<std::uint32_t> storage) const {
    const std::uint32_t storageID = storageFor(storage);
    std::uint32_t current = 0;
    // Returns nullopt as soon as a name is missing. A path through a file fails the same way,
    // because a file has no children.
    for (const std::string& name : components(path)) {
        std::optional<std::uint32_t> next;
        for (std::uint32_t child : children(storageID, current))
            if (object(child)->name == name) next = child;
        if (!next) return std::nullopt;
        current = *next;
    }
    return current;
}

// Scans every object. Map order is ascending handle, and handles only grow, so this is also the
// order of addition.
std::vector<std::uint32_t> PhoneContents::children(std::uint32_t storage, std::uint32_t parent) const {
    std::vector<std::uint32_t> result;
    for (const auto& [handle, object] : objects_)
        if (object.storage == storage && object.parent == parent) result.push_back(handle);
    return result;
}

// With no storage named, this returns every object on every storage.
std::vector<std::uint32_t> PhoneContents::allObjects(std::optional<std::uint32_t> storage) const {
    std::vector<std::uint32_t> result;
    for (const auto& [handle, object] : objects_)
        if (!storage || object.storage == *storage) result.push_back(handle);
    return result;
}

} // namespace quillomar::testing
