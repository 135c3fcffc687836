/*
 * Builds the manifest and installer addresses by plain concatenation and fills an UpdateSource
 * from the build settings.
 */
#include "updates/update_source.hpp"

#include "build_settings.hpp"

namespace tevlora::updates {

std::string UpdateSource::manifest_url() const {
    return "https://" + host + manifest_path;
}

std::string UpdateSource::installer_url(const weft::Version& version) const {
    return "https://" + host + installer_path + "?v=" + weft::to_string(version);
}

UpdateSource compiled_update_source() {
    // Members not named here, the two paths and the timeout, keep their default initializers.
    return UpdateSource{
        .host = std::string(build_settings::update_host),
        .ca_file = std::string(build_settings::update_ca_file),
    };
}

} // namespace tevlora::updates
