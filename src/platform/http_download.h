// Files fetched over HTTP or HTTPS, and whether a host name can be looked up.

#pragma once

#include <functional>
#include <string_view>

namespace kestrune::platform {

// Only the whole body of a 2xx answer with a length replaces the file at the engine path: it is written
// beside it and renamed, so any failure keeps the old file. Redirects are followed to http and https alone.
// The callback runs while the transfer goes on; its false cancels it.
bool DownloadFile(std::string_view address, std::string_view path, const std::function<bool()>& keepGoing);

// Whether the name, or the dotted address, has an entry.
[[nodiscard]] bool CanResolveHostName(std::string_view host);

}  // namespace kestrune::platform
