#include "platform/http_download.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>

#include <string>

#include "platform/diagnostics.h"
#include "platform/disk.h"
#include "platform/host_file.h"
#include "platform/path.h"

namespace kestrune::platform {
namespace {

struct Transfer {
    HostFile mFile;
    std::int64_t mWritten = 0;
    bool mbWriteFailed = false;
    const std::function<bool()>* mpKeepGoing = nullptr;
};

std::size_t Write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::span<const std::uint8_t> block(reinterpret_cast<const std::uint8_t*>(data), bytes);
    if (transfer->mFile.Write(transfer->mWritten, block) != static_cast<std::int64_t>(bytes)) {
        transfer->mbWriteFailed = true;
        return 0;
    }
    transfer->mWritten += static_cast<std::int64_t>(bytes);
    return bytes;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(user);
    return (*transfer->mpKeepGoing)() ? 0 : 1;
}

}  // namespace

bool DownloadFile(std::string_view address, std::string_view path, const std::function<bool()>& keepGoing) {
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* curl = started ? curl_easy_init() : nullptr;
    if (!curl) return false;
    // A read-only file is replaced all the same, and one that is not replaced stays read-only.
    const bool readOnly = PathExists(path) && !IsWritable(path);
    if (readOnly) SetWritable(path, true);
    const auto fail = [&] {
        if (readOnly) SetWritable(path, false);
        return false;
    };
    Transfer transfer;
    transfer.mpKeepGoing = &keepGoing;
    if (!transfer.mFile.Open(path, HostFile::Mode::eReplace)) {
        curl_easy_cleanup(curl);
        return fail();
    }
    const std::string url(address);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "empty");
    // A status of 400 or more fails the transfer before any of its body is kept.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_cleanup(curl);
    const bool whole = result == CURLE_OK && status >= 200 && status < 300 && !transfer.mbWriteFailed &&
                       length > 0 && length == transfer.mWritten;
    if (!whole) {
        if (result != CURLE_OK)
            WriteDebugLine(std::string("Download of ") + url + " failed: " + curl_easy_strerror(result));
        transfer.mFile.Discard();
        return fail();
    }
    return transfer.mFile.Close() || fail();
}

// A dotted address is looked up in reverse: it has an entry when some name stands for it.
bool CanResolveHostName(std::string_view host) {
    const std::string name(host);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, name.c_str(), &address.sin_addr) == 1) {
        char found[NI_MAXHOST];
        return getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, found, sizeof found,
                           nullptr, 0, NI_NAMEREQD) == 0;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return false;
    freeaddrinfo(found);
    return true;
}

}  // namespace kestrune::platform
