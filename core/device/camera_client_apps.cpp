/*
 * Matches program identifiers against a fixed table of camera-client applications and reads the
 * running programs' names from a proc-style folder for that matching.
 */
#include "core/device/camera_client_apps.h"

#include "core/device/processes.h"

#include <algorithm>

namespace quillomar {

const std::map<std::string, std::string>& CameraClientApps::known() {
    static const std::map<std::string, std::string> table{
        {"com.apple.Preview", "Preview"},
        {"com.apple.Image_Capture", "Image Capture"},
        {"com.apple.Photos", "Photos"},
        {"com.apple.ImageCaptureApp", "Image Capture"},
        {"com.google.android.mtpviewer", "Android File Transfer"},
        {"com.google.android.filetransfer", "Android File Transfer"},
        {"io.voltrandex.openmtp", "OpenMTP"},
        {"com.wondershare.dr.fone", "Dr.Fone"},
        {"shotwell", "Shotwell"},
        {"digikam", "digiKam"},
        {"gthumb", "gThumb"},
        {"darktable", "darktable"},
        {"gmtp", "gMTP"},
        {"android-file-tr", "Android File Transfer"},
        {"kiod5", "KDE file services"},
        {"kiod6", "KDE file services"},
    };
    return table;
}

std::vector<std::string> CameraClientApps::openNow(const std::vector<std::string>& identifiers) {
    std::vector<std::string> names;
    for (const std::string& identifier : identifiers) {
        const auto entry = known().find(identifier);
        if (entry == known().end()) continue;
        // Several identifiers share one name (both "kiod5" and "kiod6" give "KDE file services"),
        // so each name is added only when the list does not already hold it.
        if (std::find(names.begin(), names.end(), entry->second) == names.end()) names.push_back(entry->second);
    }
    // Byte order of UTF-8 is the order of Unicode scalar values.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> CameraClientApps::runningPrograms(const std::filesystem::path& procRoot) {
    std::vector<std::string> names;
    // The names are moved out of the process records, in the order processes::running yields them.
    for (processes::RunningProcess& process : processes::running(procRoot)) names.push_back(std::move(process.name));
    return names;
}

} // namespace quillomar
