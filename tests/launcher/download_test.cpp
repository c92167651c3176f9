#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/disk.h"
#include "platform/http_download.h"
#include "platform/path.h"
#include "support/full_disk.h"
#include "support/launcher_pages.h"
#include "support/script_fixture.h"

namespace kestrune {
namespace {

using testing::ElementsAre;

// An HTTP server on the loopback address with fixed answers by path. It stops with the object, and after ten
// seconds in any case.
class LoopbackServer {
public:
    explicit LoopbackServer(std::map<std::string, std::string> answers) : mAnswers(std::move(answers)) {
        mSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(mSocket, 8);
        socklen_t length = sizeof address;
        getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        mThread = std::thread([this] { Serve(); });
    }

    ~LoopbackServer() {
        mbStop = true;
        mThread.join();
        close(mSocket);
    }

    [[nodiscard]] std::string Address(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(mPort) + std::string(path);
    }

    [[nodiscard]] std::vector<std::string> GetRequests() {
        const std::lock_guard lock(mMutex);
        return mRequests;
    }

private:
    void Serve() {
        for (int waits = 0; !mbStop && waits < 100; ++waits) {
            pollfd wait{mSocket, POLLIN, 0};
            if (poll(&wait, 1, 100) <= 0) continue;
            const int connection = accept(mSocket, nullptr, nullptr);
            if (connection < 0) continue;
            std::string request;
            char buffer[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t count = read(connection, buffer, sizeof buffer);
                if (count <= 0) break;
                request.append(buffer, static_cast<std::size_t>(count));
            }
            const std::size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            {
                const std::lock_guard lock(mMutex);
                mRequests.push_back(path);
            }
            const auto answer = mAnswers.find(path);
            const std::string response = answer != mAnswers.end()
                                             ? answer->second
                                             : "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nlost";
            [[maybe_unused]] const ssize_t written = write(connection, response.data(), response.size());
            // A body that stops half-way and stays open for a while.
            for (int i = 0; path == "/slow.txt" && !mbStop && i < 50; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            close(connection);
        }
    }

    std::map<std::string, std::string> mAnswers;
    int mSocket = -1;
    int mPort = 0;
    std::atomic<bool> mbStop = false;
    std::mutex mMutex;
    std::vector<std::string> mRequests;
    std::thread mThread;
};

std::string Ok(std::string_view body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

class Downloads : public ScriptFixture {
protected:
    Downloads() : ScriptFixture({}) {}

    LoopbackServer mServer{{
        {"/files/sub/a.txt", Ok("alpha")},
        {"/b.txt?v=1", Ok("beta")},
        {"/missing.txt", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"},
        {"/cut.txt", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\ncut short"},
        {"/moved.txt", "HTTP/1.1 302 Found\r\nLocation: /files/sub/a.txt\r\nContent-Length: 0\r\n\r\n"},
        {"/elsewhere.txt",
         "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n"},
        {"/unsized.txt", "HTTP/1.1 200 OK\r\n\r\nno length"},
        {"/empty.txt", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
        {"/choices.txt", "HTTP/1.1 300 Multiple Choices\r\nContent-Length: 4\r\n\r\nlist"},
        {"/slow.txt", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nthe start"},
    }};
};

TEST_F(Downloads, QueuedFilesArriveInOrderUnderTheirBareNames) {
    LauncherGame launcher(mGame);
    launcher.Mount({{"success.html", "x"}});
    launcher.mSetUp = [&](StandInBrowser& browser) {
        browser.mPageActions["success.html"] = {"?download=" + mServer.Address("/files/sub/a.txt"),
                                                "?download=" + mServer.Address("/b.txt?v=1")};
        browser.mbEndsWhenIdle = true;
    };
    launcher.Run(eLauncherStart);
    EXPECT_THAT(mServer.GetRequests(), ElementsAre("/files/sub/a.txt", "/b.txt?v=1"));
    EXPECT_EQ(mGame.ReadText("a.txt"), "alpha");
    EXPECT_EQ(mGame.ReadText("b.txt"), "beta");
    EXPECT_FALSE(mGame.Has("sub"));
    EXPECT_EQ(launcher.mpBrowser->mReloads, 1);
}

TEST_F(Downloads, ClosingTheWindowCancelsTheTransfer) {
    mGame.Write("slow.txt", "old");
    LauncherGame launcher(mGame);
    launcher.Mount({{"success.html", "x"}});
    launcher.mSetUp = [&](StandInBrowser& browser) {
        WebBrowserWindow::sbRequestClose = false;
        browser.mPageActions["success.html"] = {"?download=" + mServer.Address("/slow.txt")};
        // The close button, pressed while the file arrives.
        browser.Click(32, 2, true);
        browser.mLaterWhen = [&] { return !mServer.GetRequests().empty(); };
    };
    EXPECT_FALSE(launcher.Run(eLauncherStart));
    WebBrowserWindow::sbRequestClose = true;
    EXPECT_THAT(mServer.GetRequests(), ElementsAre("/slow.txt"));
    EXPECT_EQ(mGame.ReadText("slow.txt"), "old");
    EXPECT_EQ(launcher.mpBrowser->mReloads, 1);
}

TEST_F(Downloads, OnlyAWholeSuccessfulAnswerReplacesAFile) {
    const std::function<bool()> keepGoing = [] { return true; };
    for (const char* path :
         {"/missing.txt", "/cut.txt", "/elsewhere.txt", "/unsized.txt", "/empty.txt", "/choices.txt"}) {
        mGame.Write("old.txt", "old");
        EXPECT_FALSE(platform::DownloadFile(mServer.Address(path), mGame.PathOf("old.txt"), keepGoing))
            << path;
        EXPECT_EQ(mGame.ReadText("old.txt"), "old") << path;
    }
    // A failed transfer leaves a read-only file read-only.
    platform::SetWritable(mGame.PathOf("old.txt"), false);
    EXPECT_FALSE(platform::DownloadFile(mServer.Address("/cut.txt"), mGame.PathOf("old.txt"), keepGoing));
    EXPECT_FALSE(platform::IsWritable(mGame.PathOf("old.txt")));
    // A redirect within http is followed, and a read-only file is replaced all the same.
    platform::SetWritable(mGame.PathOf("old.txt"), false);
    EXPECT_TRUE(platform::DownloadFile(mServer.Address("/moved.txt"), mGame.PathOf("old.txt"), keepGoing));
    EXPECT_EQ(mGame.ReadText("old.txt"), "alpha");
    // A cancelled transfer keeps the old file too.
    EXPECT_FALSE(
        platform::DownloadFile(mServer.Address("/b.txt?v=1"), mGame.PathOf("old.txt"), [] { return false; }));
    EXPECT_EQ(mGame.ReadText("old.txt"), "alpha");
    // Nothing is left beside it.
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : platform::ListFolder(mGame.GetEnginePath()))
        names.push_back(entry.mName);
    EXPECT_THAT(names, ElementsAre("old.txt"));
}

// A file that cannot be written as it arrives, as on a full disk, fails the transfer and keeps the old one,
// with nothing left beside it; a file whose folder does not exist fails before any transfer.
TEST_F(Downloads, AFileThatCannotBeWrittenFailsAndKeepsTheOldOne) {
    const std::function<bool()> keepGoing = [] { return true; };
    mGame.Write("old.txt", "old");
    EXPECT_FALSE((FullDisk(4), platform::DownloadFile(mServer.Address("/files/sub/a.txt"),
                                                      mGame.PathOf("old.txt"), keepGoing)));
    EXPECT_EQ(mGame.ReadText("old.txt"), "old");
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : platform::ListFolder(mGame.GetEnginePath()))
        names.push_back(entry.mName);
    EXPECT_THAT(names, ElementsAre("old.txt"));

    EXPECT_FALSE(
        platform::DownloadFile(mServer.Address("/b.txt?v=1"), mGame.PathOf("none\\b.txt"), keepGoing));
    EXPECT_FALSE(mGame.Has("none"));
    EXPECT_THAT(mServer.GetRequests(), ElementsAre("/files/sub/a.txt"));
}

TEST(OnlineCheck, LooksUpNamesAndAddresses) {
    EXPECT_TRUE(platform::CanResolveHostName("127.0.0.1"));
    // An address that no name stands for, from the range kept for documentation.
    EXPECT_FALSE(platform::CanResolveHostName("192.0.2.1"));
    EXPECT_TRUE(platform::CanResolveHostName("localhost"));
    EXPECT_FALSE(platform::CanResolveHostName("no such name.invalid"));
}

}  // namespace
}  // namespace kestrune
