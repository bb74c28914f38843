// Channel sources: the downloader against misbehaving loopback servers, the input checks, and the
// sources page with the merged directory through the real routes.
#include <gtest/gtest.h>

#include <atomic>

#include "common/text.h"
#include "local_server/pages.h"
#include "local_server/playlist/m3u_parser.h"
#include "local_server/sources/source_fetch.h"
#include "local_server/sources/source_input.h"
#include "tests/local_server/server_test_support.h"
#include "tests/support/gzip.h"
#include "tests/support/loopback_socket.h"

namespace zephra::test {
namespace {

// A provider on 127.0.0.1 whose answers the tests change while it runs.
class Provider {
 public:
  Provider() {
    m_server.Get("/list.m3u", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(m_mutex);
      res.status = m_status;
      res.set_content(m_playlist, "audio/x-mpegurl");
    });
    m_server.Get("/list.m3u.gz", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(m_mutex);
      res.set_header("Content-Encoding", "gzip");
      res.set_content(gzipped(m_playlist), "audio/x-mpegurl");
    });
    m_server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!DOCTYPE html><html><body>Log in first</body></html>", "text/html");
    });
    m_server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
    });
    m_server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/list.m3u");
    });
    m_server.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/loop");
    });
    m_server.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd");
    });
    // 1 GiB announced, then sent for as long as the client reads.
    m_server.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1ull << 30, "audio/x-mpegurl",
                               [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                 static const std::string block(64 * 1024, '#');
                                 return sink.write(block.data(), std::min(length, block.size()));
                               });
    });
    m_server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("audio/x-mpegurl",
                                       [](std::size_t, httplib::DataSink& sink) {
                                         static const std::string block(64 * 1024, '#');
                                         return sink.write(block.data(), block.size());
                                       });
    });
    // Small on the wire, far above the limit once unpacked. Packed before serving: on a busy
    // machine packing took longer than the tests' one-second stall limit.
    m_bomb = gzipped(std::string(8 << 20, '#'));
    m_server.Get("/bomb", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(m_bomb, "audio/x-mpegurl");
    });
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    for (int i = 0; i < 400 && !m_server.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Provider() {
    m_server.stop();
    m_thread.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }
  void answer(int status, const std::string& playlist) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = status;
    m_playlist = playlist;
  }

 private:
  httplib::Server m_server;
  std::mutex m_mutex;
  int m_status = 200;
  std::string m_playlist;
  std::string m_bomb;
  int m_port = 0;
  std::thread m_thread;
};

const std::string kProviderList =
    "#EXTM3U url-tvg=\"http://127.0.0.1:9/epg.xml.gz, http://127.0.0.1:9/epg2.xml\" "
    "x-tvg-url=\"file:///etc/passwd\"\n" +
    entry("Provider One", "http://p.example/1.ts", "Provider News") +
    entry("Provider <script>alert(1)</script>", "http://p.example/2.ts", "Sport") +
    entry("Alpha Common", "http://s.example/alpha.ts", "News");

FetchLimits quickLimits() {
  FetchLimits limits;
  limits.connectTimeout = std::chrono::seconds(2);
  limits.stallTimeout = std::chrono::seconds(1);
  limits.maxBytes = 1 << 20;
  limits.maxRedirects = 3;
  return limits;
}

TEST(SourceFetch, MisbehavingServersLeaveThePreviousCopy) {
  Provider provider;
  provider.answer(200, kProviderList);
  SilentServer silent;
  TempDir dir;
  const fs::path target = dir.path() / "copy.m3u";
  const struct {
    std::string url;
    const char* error;  // part of the message; nullptr when the download succeeds
  } cases[] = {
      {provider.url("/list.m3u"), nullptr},
      {provider.url("/list.m3u.gz"), nullptr},
      {provider.url("/redirect"), nullptr},
      {provider.url("/missing"), "the server answered 404 (not found)"},
      {provider.url("/loop"), "more than 3 redirections"},
      {provider.url("/to-file"), "only http and https"},
      {provider.url("/huge"), "larger than 1 MiB"},
      {provider.url("/endless"), "larger than 1 MiB"},
      {provider.url("/bomb"), "larger than 1 MiB"},
      {silent.url("list.m3u"), "no answer within 1 second"},
      {"ftp://127.0.0.1/list.m3u", "only http and https"},
  };
  for (const auto& c : cases) {
    writeFile(target, "previous");
    try {
      fetchToFile(c.url, target.string(), quickLimits());
      EXPECT_EQ(c.error, nullptr) << c.url;
      EXPECT_EQ(readFile(target), kProviderList) << c.url;
    } catch (const FetchError& e) {
      ASSERT_NE(c.error, nullptr) << c.url << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.url << ": " << e.what();
      EXPECT_EQ(readFile(target), "previous") << c.url;
    }
    EXPECT_FALSE(fs::exists(target.string() + ".part")) << c.url;
  }
}

TEST(SourceFetch, CancelEndsASilentTransferAtOnce) {
  SilentServer silent;
  TempDir dir;
  FetchLimits limits;  // the real minute-long stall timeout
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  EXPECT_THROW(fetchToFile(silent.url("list.m3u"), (dir.path() / "x").string(), limits, {}, &cancel),
               FetchError);
  canceller.join();
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(SourceInput, AcceptsAddressesAndPathsRefusesTheRest) {
  const struct {
    std::string kind, name, location;
    bool accepted;
    std::string storedName, storedLocation;
  } cases[] = {
      {"playlist", "My TV", "https://tv.example/get.php?u=1&p=2", true, "My TV",
       "https://tv.example/get.php?u=1&p=2"},
      {"playlist", "", "  HTTP://user:secret@tv.example:8080/list  ", true, "tv.example:8080",
       "HTTP://user:secret@tv.example:8080/list"},
      {"guide", "", "file:///home/me/epg.xml.gz", true, "epg.xml.gz", "/home/me/epg.xml.gz"},
      {"guide", " Local ", "/srv/epg.xml", true, "Local", "/srv/epg.xml"},
      {"playlist", "x", "", false, "", ""},
      {"playlist", "x", "javascript:alert(1)", false, "", ""},
      {"playlist", "x", "ftp://tv.example/list", false, "", ""},
      {"playlist", "x", "relative/list.m3u", false, "", ""},
      {"playlist", "x", "http:///nohost", false, "", ""},
      {"playlist", "x", "http://tv.example/a b", false, "", ""},
      {"playlist", "x", "http://tv.example/\x01", false, "", ""},
      {"playlist", "x", "/tmp/\xff\xfe", false, "", ""},
      {"playlist", "x", "http://tv.example/" + std::string(3000, 'a'), false, "", ""},
      {"playlist", std::string(101, 'n'), "http://tv.example/", false, "", ""},
      {"playlist", "line\nbreak", "http://tv.example/", false, "", ""},
      // Byte patterns that only look like UTF-8: an overlong "<", a surrogate, past U+10FFFF.
      {"playlist", "a\xC0\xBC", "http://tv.example/", false, "", ""},
      {"playlist", "\xED\xA0\x80", "http://tv.example/", false, "", ""},
      {"playlist", "x", "/tmp/\xF4\x90\x80\x80", false, "", ""},
      {"channels", "x", "http://tv.example/", false, "", ""},
      // A name taken from a long file name keeps to the name limit, cut between characters.
      {"playlist", "", "/" + std::string(300, 'f'), true, std::string(100, 'f'),
       "/" + std::string(300, 'f')},
      {"playlist", "", "/x" + repeated("\xC3\xA9", 100), true, "x" + repeated("\xC3\xA9", 49),
       "/x" + repeated("\xC3\xA9", 100)},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto input = parseSourceInput(c.kind, c.name, c.location, why);
    EXPECT_EQ(input.has_value(), c.accepted) << c.location << ": " << why;
    if (!input) {
      EXPECT_FALSE(why.empty()) << c.location;
      continue;
    }
    EXPECT_EQ(input->name, c.storedName);
    EXPECT_EQ(input->location, c.storedLocation);
  }
}

std::vector<std::string> playUrls(const std::string& page) {
  std::vector<std::string> urls;
  for (const std::string& href : hrefsOf(page, "play")) urls.push_back(href.substr(3));
  return urls;
}

std::string firstSourceId(ServerFixture& server, const char* action) {
  const auto links = hrefsOf(server.body("/sources.php"), action);
  if (links.empty()) throw std::runtime_error(std::string("no ") + action + " link");
  return links.front().substr(links.front().rfind('=') + 1);
}

const std::string kBuiltin = "#EXTM3U\n" + entry("Alpha Common", "http://s.example/alpha.ts", "News") +
                             entry("Built In", "http://s.example/built.ts", "News");

TEST(SourcesPage, WebPlaylistIsMergedKeptWhenItFailsAndGoneWhenOff) {
  Provider provider;
  provider.answer(200, kProviderList);
  ServerFixture server(kBuiltin, 200, {}, SourceRefreshOptions{});
  auto& refresher = server.server().sourceRefresher();

  auto added = change(server, "/sources.php?code=u&add=playlist&name=My%20%3Cb%3EProvider&location=" +
                                  text::percentEncoded(provider.url("/list.m3u")));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->status, 303);
  ASSERT_TRUE(refresher.waitIdle(std::chrono::seconds(30)));

  const std::string all = server.body("/query.php?code=u&fav=0");
  // Built-in first, the repeated channel once, the provider's after it.
  EXPECT_EQ(playUrls(all), (std::vector<std::string>{"http://s.example/alpha.ts",
                                                    "http://s.example/built.ts",
                                                    "http://p.example/1.ts",
                                                    "http://p.example/2.ts"}));
  EXPECT_NE(all.find("<span class=\"source\">My &lt;b&gt;Provider</span>"), std::string::npos);
  EXPECT_EQ(all.find("<script>alert"), std::string::npos);
  EXPECT_NE(all.find("Provider News (1)"), std::string::npos);  // the group filter knows it
  EXPECT_EQ(playUrls(server.body("/query.php?code=u&fav=0&group=Provider%20News")),
            std::vector<std::string>{"http://p.example/1.ts"});
  EXPECT_EQ(playUrls(server.body("/query.php?code=u&fav=0&q=provider%20one")),
            std::vector<std::string>{"http://p.example/1.ts"});
  const std::string idBefore = hrefsOf(all, "fav")[2];

  std::string page = server.body("/sources.php?code=u");
  EXPECT_NE(page.find("2 channels"), std::string::npos) << page;
  EXPECT_NE(page.find("My &lt;b&gt;Provider"), std::string::npos);
  // The header's web guides became guide sources; its file guide did not.
  EXPECT_NE(page.find("http://127.0.0.1:9/epg.xml.gz"), std::string::npos);
  EXPECT_NE(page.find("http://127.0.0.1:9/epg2.xml"), std::string::npos);
  EXPECT_EQ(page.find("/etc/passwd"), std::string::npos);
  EXPECT_EQ(hrefsOf(page, "remove").size(), 1u);  // header guides can only be turned off

  // A failed refresh keeps the channels and says why.
  provider.answer(404, "");
  ASSERT_EQ(change(server, "/sources.php?code=u&refresh=all")->status, 303);
  ASSERT_TRUE(refresher.waitIdle(std::chrono::seconds(30)));
  page = server.body("/sources.php?code=u");
  EXPECT_NE(page.find("failed: the server answered 404 (not found)."), std::string::npos) << page;
  EXPECT_NE(page.find("Still in use"), std::string::npos);
  EXPECT_EQ(playUrls(server.body("/query.php?code=u&fav=0")).size(), 4u);

  // A web page instead of the playlist is refused the same way.
  provider.answer(200, "<!DOCTYPE html><html><body>Sign in</body></html>");
  change(server, "/sources.php?code=u&refresh=all");
  ASSERT_TRUE(refresher.waitIdle(std::chrono::seconds(30)));
  EXPECT_NE(server.body("/sources.php").find("the address sent a web page, not a playlist"),
            std::string::npos);

  // Ids stay the same across a good refresh.
  provider.answer(200, kProviderList);
  change(server, "/sources.php?code=u&refresh=all");
  ASSERT_TRUE(refresher.waitIdle(std::chrono::seconds(30)));
  EXPECT_EQ(hrefsOf(server.body("/query.php?code=u&fav=0"), "fav")[2], idBefore);

  const std::string id = firstSourceId(server, "off");
  ASSERT_EQ(change(server, "/sources.php?code=u&off=" + id)->status, 303);
  ASSERT_TRUE(refresher.waitIdle(std::chrono::seconds(30)));
  EXPECT_EQ(playUrls(server.body("/query.php?code=u&fav=0")).size(), 2u);
  ASSERT_EQ(change(server, "/sources.php?code=u&on=" + id)->status, 303);
  ASSERT_TRUE(refresher.waitIdle(std::chrono::seconds(30)));
  EXPECT_EQ(playUrls(server.body("/query.php?code=u&fav=0")).size(), 4u);

  ASSERT_EQ(change(server, "/sources.php?code=u&remove=" + id)->status, 303);
  ASSERT_TRUE(refresher.waitIdle(std::chrono::seconds(30)));
  EXPECT_EQ(playUrls(server.body("/query.php?code=u&fav=0")).size(), 2u);
  EXPECT_EQ(server.body("/sources.php").find("127.0.0.1:9/"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(server.dataDir() / LocalServer::kSourcesCacheName));
}

TEST(SourcesPage, SourcesAndTheirCopiesOutliveARestart) {
  Provider provider;
  provider.answer(200, kProviderList);
  TempDir data;
  const fs::path docRoot = data.path() / "www";
  writeFile(docRoot / "channels.m3u", kBuiltin);
  LocalServerConfig config;
  config.docRoot = docRoot.string();
  config.dataDir = (data.path() / "data").string();
  config.playlistCheckInterval = std::chrono::milliseconds(0);
  {
    LocalServer first(config);
    const std::string location = provider.url("/list.m3u");
    SourceStore store((data.path() / "data" / LocalServer::kSourcesDatabaseName).string());
    ASSERT_TRUE(store.add(SourceKind::Playlist, "P", location));
    first.sourceRefresher().sourcesChanged();
    ASSERT_TRUE(first.sourceRefresher().waitIdle(std::chrono::seconds(30)));
  }
  provider.answer(503, "");  // the provider is down when the server starts again
  LocalServer second(config);
  ASSERT_TRUE(second.sourceRefresher().waitIdle(std::chrono::seconds(30)));
  const int port = second.bind("127.0.0.1", 0);
  std::thread serving([&] { second.run(); });
  httplib::Client client("127.0.0.1", port);
  client.set_default_headers({{"Cookie", pageCookie(data.path() / "data")}});
  // The server answers while it still reads its lists: ask again until the directory is there.
  auto page = client.Get("/query.php?code=&fav=0");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (page && page->body.find("Loading the channel list") != std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    page = client.Get("/query.php?code=&fav=0");
  }
  second.stop();
  serving.join();
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("http://p.example/1.ts"), std::string::npos);
}

TEST(SourcesPage, ChangesNeedThePageCookieOurOriginANavigationAndTheFormToken) {
  ServerFixture server(kBuiltin);
  const std::string add = "/sources.php?code=u&add=playlist&name=x&location=http://tv.example/l";
  const std::string navigation = server.cookieHeader() + "Sec-Fetch-Dest: document\r\n";
  const std::string token = "&token=" + server.formToken();
  const struct {
    std::string target, headers;
  } refused[] = {
      {add + token, ""},
      {add + token, "Sec-Fetch-Dest: document\r\n"},
      {add + token, navigation + "Sec-Fetch-Site: cross-site\r\n"},
      {add + token, navigation + "Referer: http://evil.example/\r\n"},
      {add + token, server.cookieHeader() + "Sec-Fetch-Dest: image\r\n"},
      {add + token, server.cookieHeader()},  // no word of a navigation
      {add, navigation},                      // a playlist's text cannot know the token
      {add + "&token=", navigation},
      {add + "&token=" + std::string(64, '0'), navigation},
      {add + token.substr(0, token.size() - 1), navigation},
  };
  for (const auto& c : refused)
    EXPECT_EQ(rawStatus(server.port(), c.target, "127.0.0.1", c.headers), 403) << c.target << c.headers;
  EXPECT_EQ(server.body("/sources.php").find("tv.example"), std::string::npos);
  EXPECT_EQ(rawStatus(server.port(), add + token, "127.0.0.1", navigation), 303);
  EXPECT_NE(server.body("/sources.php").find("tv.example"), std::string::npos);
}

TEST(SourcesPage, RefusedAdditionSaysWhyAndStoresNothing) {
  ServerFixture server(kBuiltin);
  const struct {
    std::string query, reason;
  } cases[] = {
      {"add=playlist&location=javascript:alert(1)", "give a web address"},
      {"add=playlist&location=", "give the source&#39;s web address"},
      {"add=tv&location=http://tv.example/", "choose a playlist or a guide"},
  };
  for (const auto& c : cases) {
    auto result = change(server, "/sources.php?code=u&" + c.query);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_NE(result->body.find("Source not added: " + c.reason), std::string::npos) << result->body;
  }
  EXPECT_EQ(change(server, "/sources.php?add=guide&location=/nowhere/epg.xml")->status, 303);
  auto again = change(server, "/sources.php?add=guide&location=/nowhere/epg.xml");
  EXPECT_NE(again->body.find("this address is a source already"), std::string::npos);
  EXPECT_EQ(hrefsOf(server.body("/sources.php"), "remove").size(), 1u);
}

TEST(SourcesPage, FilePlaylistIsReadFromItsPath) {
  ServerFixture server(kBuiltin);
  const fs::path file = server.dataDir().parent_path() / "mine.m3u";
  writeFile(file, "#EXTM3U\n" + entry("From File", "http://f.example/1.ts"));
  const fs::path fifo = server.dataDir().parent_path() / "pipe.m3u";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  change(server, "/sources.php?add=playlist&location=" + file.string());
  change(server, "/sources.php?add=playlist&location=" + fifo.string());
  change(server, "/sources.php?add=playlist&location=/nowhere/list.m3u");
  ASSERT_TRUE(server.server().sourceRefresher().waitIdle(std::chrono::seconds(30)));
  EXPECT_NE(server.body("/query.php?code=&fav=0").find("http://f.example/1.ts"), std::string::npos);
  const std::string page = server.body("/sources.php");
  EXPECT_NE(page.find("is not a regular file"), std::string::npos) << page;
  EXPECT_NE(page.find("cannot open playlist /nowhere/list.m3u"), std::string::npos) << page;
}

}  // namespace
}  // namespace zephra::test
